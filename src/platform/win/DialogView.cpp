// The window of a shown dialog: an SDL window whose client area we paint ourselves (controls as flat
// rectangles, texts through the font layer) and whose mouse and key events drive the controls. Only the
// events of this window are taken from the event queue; the application's windows keep theirs, but for the
// reports that a window was uncovered: while the dialog shows, its loop repaints such a window with the
// picture it last presented (a window with a device), since the application's loop that draws it waits.
#include <SDL.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/font/FaceLoader.h"
#include "platform/win/DialogModel.h"
#include "platform/win/WindowSdl.h"

namespace platform::dialog_detail {

namespace {

constexpr uint32_t kBackground = 0xF0F0F0;
constexpr uint32_t kText = 0x000000;
constexpr uint32_t kGreyText = 0xA0A0A0;
constexpr uint32_t kButtonFace = 0xE1E1E1;
constexpr uint32_t kButtonPressed = 0xCCE4F7;
constexpr uint32_t kBorder = 0xADADAD;
constexpr uint32_t kFocusBorder = 0x0078D7;
constexpr uint32_t kEditBorder = 0x7A7A7A;
constexpr uint32_t kSelection = 0x0078D7;
constexpr uint32_t kSelectedText = 0xFFFFFF;

// Whatever SDL does for a dialog's window, the OpenGL context current before (the application's device's)
// is current after: a window surface may be backed by a GL renderer of SDL's own, whose context would be
// made current and, when the window goes, leave none.
class KeepCurrentContext {
 public:
  KeepCurrentContext() : window_(SDL_GL_GetCurrentWindow()), context_(SDL_GL_GetCurrentContext()) {}
  ~KeepCurrentContext() {
    if (window_ && context_ && SDL_GL_GetCurrentContext() != context_) SDL_GL_MakeCurrent(window_, context_);
  }
  KeepCurrentContext(const KeepCurrentContext&) = delete;
  KeepCurrentContext& operator=(const KeepCurrentContext&) = delete;

 private:
  SDL_Window* window_;
  SDL_GLContext context_;
};

// An ARGB picture of the client area that is copied to the window after each draw.
class Canvas {
 public:
  void Resize(int w, int h) {
    w_ = std::max(1, w);
    h_ = std::max(1, h);
    pixels_.assign(static_cast<size_t>(w_) * h_, 0xFF000000 | kBackground);
  }
  int width() const { return w_; }
  int height() const { return h_; }
  uint32_t* data() { return pixels_.data(); }

  void SetClip(int x, int y, int w, int h) {
    cx0_ = std::max(0, x);
    cy0_ = std::max(0, y);
    cx1_ = std::min(w_, x + w);
    cy1_ = std::min(h_, y + h);
  }
  void NoClip() { SetClip(0, 0, w_, h_); }

  void Fill(int x, int y, int w, int h, uint32_t rgb) {
    int x0 = std::max(cx0_, x), y0 = std::max(cy0_, y), x1 = std::min(cx1_, x + w), y1 = std::min(cy1_, y + h);
    for (int j = y0; j < y1; ++j)
      for (int i = x0; i < x1; ++i) pixels_[static_cast<size_t>(j) * w_ + i] = 0xFF000000 | rgb;
  }
  void Frame(int x, int y, int w, int h, uint32_t rgb) {
    if (w <= 0 || h <= 0) return;
    Fill(x, y, w, 1, rgb);
    Fill(x, y + h - 1, w, 1, rgb);
    Fill(x, y, 1, h, rgb);
    Fill(x + w - 1, y, 1, h, rgb);
  }
  void Blend(int x, int y, uint8_t coverage, uint32_t rgb) {
    if (x < cx0_ || y < cy0_ || x >= cx1_ || y >= cy1_) return;
    uint32_t& p = pixels_[static_cast<size_t>(y) * w_ + x];
    auto mix = [&](int shift) {
      int a = (p >> shift) & 0xFF, b = (rgb >> shift) & 0xFF;
      return static_cast<uint32_t>((a * (255 - coverage) + b * coverage + 127) / 255) << shift;
    };
    p = 0xFF000000 | mix(16) | mix(8) | mix(0);
  }
  // Draws one line of text with its top at y; returns the pen position after it.
  int Text(FontFace& font, int x, int y, std::u32string_view text, uint32_t rgb) {
    int baseline = y + font.Ascent();
    for (char32_t c : text)
      x += font.DrawGlyph(c, x, baseline, [&](int px, int py, uint8_t a) { Blend(px, py, a, rgb); });
    return x;
  }

 private:
  int w_ = 1, h_ = 1;
  int cx0_ = 0, cy0_ = 0, cx1_ = 1, cy1_ = 1;
  std::vector<uint32_t> pixels_;
};

// A button's label without its mnemonic marks ("&&" is a literal '&'), and the mnemonic's index.
std::u32string Label(const std::string& text, int* mnemonic) {
  std::u32string in = DecodeUtf8(text), out;
  *mnemonic = -1;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == U'&' && i + 1 < in.size()) {
      if (in[i + 1] != U'&' && *mnemonic < 0) *mnemonic = static_cast<int>(out.size());
      ++i;
    }
    out.push_back(in[i]);
  }
  return out;
}

std::vector<std::u32string> Lines(const std::string& text) {
  std::vector<std::u32string> lines(1);
  for (char32_t c : DecodeUtf8(text)) {
    if (c == U'\n') {
      lines.emplace_back();
    } else if (c != U'\r') {
      lines.back().push_back(c);
    }
  }
  return lines;
}

bool Focusable(const Control& c) {
  return c.visible && c.enabled && (c.kind == ControlKind::PushButton || c.kind == ControlKind::Edit) &&
         ((c.style & WS_TABSTOP) || c.kind == ControlKind::Edit);
}

bool Editable(const Control& c) { return c.kind == ControlKind::Edit && !(c.style & ES_READONLY) && c.enabled; }

// A one-line field whose whole text is selected when the keys reach it from the dialog (at the start, by Tab),
// as the desktop's dialogs do: typing then replaces a proposed name instead of adding to it.
bool SelectsOnFocus(const Control& c) { return Editable(c) && !(c.style & ES_MULTILINE); }

class View {
 public:
  View(Model& model, const DialogOptions& options, FontFace& font, FontFace& fixed)
      : model_(model), options_(options), font_(font), fixed_(fixed) {}

  bool Open(const Template& t) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    video_ = true;
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (t.style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    if (options_.place) {
      int px = 0, py = 0;
      if (options_.place(&px, &py)) x = px, y = py;
    }
    window_ = SDL_CreateWindow(model_.title.c_str(), x, y,
                               std::max(1, model_.clientWidth), std::max(1, model_.clientHeight), flags);
    if (!window_) return false;
    if (options_.minClientWidth > 0 || options_.minClientHeight > 0)
      SDL_SetWindowMinimumSize(window_, options_.minClientWidth, options_.minClientHeight);
    if (options_.icon && options_.icon->width > 0 && options_.icon->height > 0 &&
        options_.icon->argb.size() >= static_cast<size_t>(options_.icon->width) * options_.icon->height) {
      SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
          const_cast<uint32_t*>(options_.icon->argb.data()), options_.icon->width, options_.icon->height, 32,
          options_.icon->width * 4, SDL_PIXELFORMAT_ARGB8888);
      if (icon) {
        SDL_SetWindowIcon(window_, icon);
        SDL_FreeSurface(icon);
      }
    }
    id_ = SDL_GetWindowID(window_);
    int w = model_.clientWidth, h = model_.clientHeight;
    if (w < options_.minClientWidth || h < options_.minClientHeight) {
      w = std::max(w, options_.minClientWidth);
      h = std::max(h, options_.minClientHeight);
      SDL_SetWindowSize(window_, w, h);
      Resized(w, h);
    }
    canvas_.Resize(w, h);
    for (Control& c : model_.controls)
      if (Focusable(c)) {
        focus_ = c.id;
        break;
      }
    if (options_.defaultId && model_.Find(options_.defaultId) && Focusable(*model_.Find(options_.defaultId)))
      focus_ = options_.defaultId;
    if (model_.focus && model_.Find(model_.focus) && Focusable(*model_.Find(model_.focus))) focus_ = model_.focus;
    SelectAllIfField();
    // What the dialog changes of the application's input is given back when it closes: the window that had
    // the keys, and the text input, which is one switch for the whole program.
    if (SDL_Window* before = SDL_GetKeyboardFocus()) previousWindow_ = SDL_GetWindowID(before);
    textInputBefore_ = SDL_IsTextInputActive();
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
    // Without a window manager nothing hands the keys over to a new window.
    SDL_SetWindowInputFocus(window_);
    SDL_StartTextInput();
    return true;
  }

  ~View() {
    if (window_) {
      if (!textInputBefore_) SDL_StopTextInput();
      {
        KeepCurrentContext keep;
        SDL_DestroyWindow(window_);
      }
      // Otherwise, without a window manager, the keys go nowhere once the dialog's window is gone, and the
      // window below (inactive) is not drawn again: the closed dialog's picture stays on it.
      if (SDL_Window* before = previousWindow_ ? SDL_GetWindowFromID(previousWindow_) : nullptr) {
        SDL_RaiseWindow(before);
        SDL_SetWindowInputFocus(before);
      }
    }
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // Runs until a command ends the dialog; returns its id.
  int Run() {
    for (;;) {
      SDL_PumpEvents();
      events_.clear();
      uncovered_.clear();
      SDL_FilterEvents(&View::Take, this);
      // The application's loop draws its windows, but it waits behind this one: a window that closed or
      // moved over them (a list of this dialog, a box opened from it, this dialog when it moves) would
      // otherwise leave its picture on them.
      for (Uint32 window : uncovered_) detail::RepaintDesktopWindow(window);
      for (const SDL_Event& e : events_) {
        int id = Handle(e);
        if (id != 0 && Command(id)) return id;
      }
      if (options_.idle && options_.idle(model_)) return IDCANCEL;
      if (model_.titleDirty) {
        SDL_SetWindowTitle(window_, model_.title.c_str());
        model_.titleDirty = false;
      }
      if (model_.dirty) Draw();
      SDL_Delay(10);
    }
  }

 private:
  static int Take(void* self, SDL_Event* e) {
    View* v = static_cast<View*>(self);
    Uint32 id = 0;
    switch (e->type) {
      case SDL_WINDOWEVENT:
        id = e->window.windowID;
        if (id != v->id_ && e->window.event == SDL_WINDOWEVENT_EXPOSED && detail::HasWindowRepaint(id)) {
          if (std::find(v->uncovered_.begin(), v->uncovered_.end(), id) == v->uncovered_.end())
            v->uncovered_.push_back(id);
          return 0;
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: id = e->key.windowID; break;
      case SDL_TEXTINPUT: id = e->text.windowID; break;
      case SDL_MOUSEMOTION: id = e->motion.windowID; break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: id = e->button.windowID; break;
      case SDL_MOUSEWHEEL: id = e->wheel.windowID; break;
      default: return 1;
    }
    if (id != v->id_) return 1;
    v->events_.push_back(*e);
    return 0;
  }

  bool Command(int id) { return options_.command ? options_.command(model_, id) : true; }

  void Resized(int w, int h) {
    model_.Dock(w, h);
    canvas_.Resize(w, h);
    if (options_.layout) options_.layout(model_, w, h);
    model_.dirty = true;
  }

  Control* At(int x, int y) {
    for (Control& c : model_.controls)
      if (c.visible && x >= c.x && y >= c.y && x < c.x + c.w && y < c.y + c.h &&
          c.kind != ControlKind::StatusBar)
        return &c;
    return nullptr;
  }

  void MoveFocus(bool back) {
    std::vector<int> ids;
    for (const Control& c : model_.controls)
      if (Focusable(c)) ids.push_back(c.id);
    if (ids.empty()) return;
    auto it = std::find(ids.begin(), ids.end(), focus_);
    size_t i = it == ids.end() ? 0 : static_cast<size_t>(it - ids.begin());
    i = back ? (i + ids.size() - 1) % ids.size() : (it == ids.end() ? 0 : (i + 1) % ids.size());
    focus_ = ids[i];
    SelectAllIfField();
    model_.dirty = true;
  }

  void SelectAllIfField() {
    const Control* c = model_.Find(focus_);
    selected_ = c && SelectsOnFocus(*c) && !c->text.empty();
  }

  // Text typed or pasted into the focused field: it replaces a selected text, else it goes at the end.
  void Insert(Control& c, const std::string& in) {
    if (selected_) c.text.clear();
    selected_ = false;
    c.text += in;
    model_.dirty = true;
  }

  // Returns the id of a command the event gives, else 0.
  int Handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) return IDCANCEL;
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) Resized(e.window.data1, e.window.data2);
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED) model_.dirty = true;
        return 0;
      case SDL_MOUSEMOTION:
        if (options_.mouse) options_.mouse(model_, 0x0200, e.motion.x, e.motion.y);
        return 0;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT && options_.mouse)
          options_.mouse(model_, 0x0201, e.button.x, e.button.y);
        if (e.button.button == SDL_BUTTON_LEFT) {
          Control* c = At(e.button.x, e.button.y);
          if (c && c->enabled && (c->kind == ControlKind::PushButton || c->kind == ControlKind::Edit)) {
            // A click puts the caret into a field (at its end): nothing stays selected.
            selected_ = false;
            focus_ = c->id;
            if (c->kind == ControlKind::PushButton) pressed_ = c->id;
            model_.dirty = true;
          }
        }
        return 0;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && options_.mouse)
          options_.mouse(model_, 0x0202, e.button.x, e.button.y);
        if (e.button.button == SDL_BUTTON_LEFT && pressed_) {
          int id = pressed_;
          pressed_ = 0;
          model_.dirty = true;
          Control* c = At(e.button.x, e.button.y);
          if (c && c->id == id && c->enabled) return id;
        }
        return 0;
      case SDL_MOUSEWHEEL: {
        int x, y;
        SDL_GetMouseState(&x, &y);
        Control* c = At(x, y);
        if (c && c->kind == ControlKind::Edit && (c->style & ES_MULTILINE)) {
          c->firstLine = std::max(0, c->firstLine - e.wheel.y * 3);
          c->scrollToEnd = false;
          model_.dirty = true;
        }
        return 0;
      }
      case SDL_TEXTINPUT: {
        Control* c = model_.Find(focus_);
        if (c && Editable(*c) && !(SDL_GetModState() & KMOD_ALT)) {
          std::string in = e.text.text;
          if (c->style & ES_NUMBER)
            in.erase(std::remove_if(in.begin(), in.end(), [](char ch) { return ch < '0' || ch > '9'; }), in.end());
          if (!in.empty()) Insert(*c, in);
        }
        return 0;
      }
      case SDL_KEYDOWN: return Key(e.key.keysym);
      default: return 0;
    }
  }

  int Key(const SDL_Keysym& k) {
    Control* focused = model_.Find(focus_);
    // Keys that move the caret (always at the end of the text here) give up the selection.
    if (selected_ && (k.sym == SDLK_LEFT || k.sym == SDLK_RIGHT || k.sym == SDLK_HOME || k.sym == SDLK_END ||
                      k.sym == SDLK_UP || k.sym == SDLK_DOWN)) {
      selected_ = false;
      model_.dirty = true;
      return 0;
    }
    switch (k.sym) {
      case SDLK_TAB: MoveFocus((k.mod & KMOD_SHIFT) != 0); return 0;
      case SDLK_ESCAPE: return IDCANCEL;
      case SDLK_RETURN:
      case SDLK_KP_ENTER:
        if (focused && focused->kind == ControlKind::PushButton && focused->enabled) return focused->id;
        if (focused && Editable(*focused) && (focused->style & ES_MULTILINE)) {
          focused->text += "\r\n";
          model_.dirty = true;
          return 0;
        }
        return options_.defaultId ? options_.defaultId : IDOK;
      case SDLK_SPACE:
        if (focused && focused->kind == ControlKind::PushButton && focused->enabled) return focused->id;
        return 0;
      case SDLK_BACKSPACE:
      case SDLK_DELETE:
        if (focused && Editable(*focused) && selected_) {
          focused->text.clear();
          selected_ = false;
          model_.dirty = true;
        } else if (k.sym == SDLK_BACKSPACE && focused && Editable(*focused) && !focused->text.empty()) {
          std::string& s = focused->text;
          size_t n = s.size() - 1;
          while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
          s.erase(n);
          model_.dirty = true;
        }
        return 0;
      case SDLK_v:
        if ((k.mod & KMOD_CTRL) && focused && Editable(*focused)) {
          char* text = SDL_GetClipboardText();
          if (text) {
            if (*text) Insert(*focused, text);
            SDL_free(text);
          }
          model_.dirty = true;
        }
        return 0;
      case SDLK_a:
        if ((k.mod & KMOD_CTRL) && !(k.mod & KMOD_ALT) && focused && Editable(*focused)) {
          selected_ = !focused->text.empty();
          model_.dirty = true;
          return 0;
        }
        break;
      default:
        break;
    }
    // Alt and a letter press the button whose label marks that letter.
    if ((k.mod & KMOD_ALT) && k.sym < 128) {
      char32_t want = static_cast<char32_t>(k.sym >= 'A' && k.sym <= 'Z' ? k.sym - 'A' + 'a' : k.sym);
      for (const Control& c : model_.controls) {
        if (c.kind != ControlKind::PushButton || !c.enabled || !c.visible) continue;
        int m;
        std::u32string label = Label(c.text, &m);
        if (m < 0) continue;
        char32_t ch = label[m] >= U'A' && label[m] <= U'Z' ? label[m] - U'A' + U'a' : label[m];
        if (ch == want) return c.id;
      }
    }
    return 0;
  }

  void DrawText(FontFace& f, const Control& c, int x, int y, const std::u32string& text, uint32_t rgb, int align) {
    int w = f.TextWidth(text);
    int tx = align == 1 ? c.x + (c.w - w) / 2 : align == 2 ? c.x + c.w - w : x;
    canvas_.Text(f, tx, y, text, rgb);
  }

  void Draw() {
    canvas_.NoClip();
    canvas_.Fill(0, 0, canvas_.width(), canvas_.height(), kBackground);
    for (Control& c : model_.controls) {
      if (!c.visible || c.w <= 0 || c.h <= 0) continue;
      FontFace& f = c.fixedPitch ? fixed_ : font_;
      canvas_.SetClip(c.x, c.y, c.w, c.h);
      uint32_t text = c.hasColors ? c.colors.text : c.enabled ? kText : kGreyText;
      switch (c.kind) {
        case ControlKind::PushButton: {
          canvas_.Fill(c.x, c.y, c.w, c.h, pressed_ == c.id ? kButtonPressed : kButtonFace);
          canvas_.Frame(c.x, c.y, c.w, c.h, focus_ == c.id && c.enabled ? kFocusBorder : kBorder);
          int m;
          std::u32string label = Label(c.text, &m);
          int w = f.TextWidth(label);
          int x = c.x + (c.w - w) / 2, y = c.y + (c.h - f.LineHeight()) / 2;
          canvas_.Text(f, x, y, label, c.enabled ? kText : kGreyText);
          if (m >= 0) {
            int ux = x + f.TextWidth(std::u32string_view(label).substr(0, m));
            canvas_.Fill(ux, y + f.Ascent() + 1, f.Advance(label[m]), 1, c.enabled ? kText : kGreyText);
          }
          break;
        }
        case ControlKind::Edit: {
          bool readOnly = (c.style & ES_READONLY) != 0;
          uint32_t back = c.hasColors ? c.colors.back : readOnly || !c.enabled ? kBackground : 0xFFFFFF;
          canvas_.Fill(c.x, c.y, c.w, c.h, back);
          canvas_.Frame(c.x, c.y, c.w, c.h, focus_ == c.id ? kFocusBorder : kEditBorder);
          canvas_.SetClip(c.x + 2, c.y + 2, c.w - 4, c.h - 4);
          std::string shown = c.text;
          if (c.style & ES_PASSWORD) shown.assign(DecodeUtf8(c.text).size(), '*');
          if (c.style & ES_MULTILINE) {
            std::vector<std::u32string> lines = Lines(shown);
            int visible = std::max(1, (c.h - 4) / f.LineHeight());
            int last = std::max(0, static_cast<int>(lines.size()) - visible);
            if (c.scrollToEnd) c.firstLine = last, c.scrollToEnd = false;
            c.firstLine = std::min(c.firstLine, last);
            for (int i = 0; i <= visible && c.firstLine + i < static_cast<int>(lines.size()); ++i)
              canvas_.Text(f, c.x + 3, c.y + 2 + i * f.LineHeight(), lines[c.firstLine + i], text);
          } else {
            std::u32string line = DecodeUtf8(shown);
            int w = f.TextWidth(line);
            // A single line scrolls left so that its end, where the caret is, stays in view.
            int x = c.x + 3 - std::max(0, w - (c.w - 8));
            const bool selected = selected_ && focus_ == c.id && Editable(c) && !line.empty();
            if (selected) canvas_.Fill(x, c.y + 3, w, c.h - 6, kSelection);
            int end = canvas_.Text(f, x, c.y + (c.h - f.LineHeight()) / 2, line, selected ? kSelectedText : text);
            if (focus_ == c.id && Editable(c) && !selected) canvas_.Fill(end, c.y + 3, 1, c.h - 6, text);
          }
          break;
        }
        case ControlKind::StatusBar:
          canvas_.Fill(c.x, c.y, c.w, 1, 0xD7D7D7);
          canvas_.Text(f, c.x + 4, c.y + 4, DecodeUtf8(c.text), text);
          break;
        case ControlKind::Static: {
          if (!c.image.empty()) {
            for (int j = 0; j < std::min(c.h, c.imageHeight); ++j)
              for (int i = 0; i < std::min(c.w, c.imageWidth); ++i)
                canvas_.Fill(c.x + i, c.y + j, 1, 1, c.image[static_cast<size_t>(j) * c.imageWidth + i] & 0xFFFFFF);
            break;
          }
          if (c.hasColors) canvas_.Fill(c.x, c.y, c.w, c.h, c.colors.back);
          int align = (c.style & 0x3) == SS_CENTER ? 1 : (c.style & 0x3) == SS_RIGHT ? 2 : 0;
          int y = c.y;
          for (const std::u32string& line : Lines(c.text)) {
            DrawText(f, c, c.x, y, line, text, align);
            y += f.LineHeight();
          }
          break;
        }
        case ControlKind::Other:
          canvas_.Frame(c.x, c.y, c.w, c.h, kBorder);
          break;
      }
    }
    canvas_.NoClip();
    Present();
    model_.dirty = false;
  }

  void Present() {
    KeepCurrentContext keep;
    // A plain surface where SDL still lets us choose (its first window surface decides for all).
    const char* acceleration = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    const std::string kept = acceleration ? acceleration : "";
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* target = SDL_GetWindowSurface(window_);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, acceleration ? kept.c_str() : nullptr);
    if (!target) return;
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(canvas_.data(), canvas_.width(), canvas_.height(), 32,
                                                          canvas_.width() * 4, SDL_PIXELFORMAT_ARGB8888);
    if (src) {
      SDL_BlitSurface(src, nullptr, target, nullptr);
      SDL_FreeSurface(src);
    }
    SDL_UpdateWindowSurface(window_);
  }

  Model& model_;
  const DialogOptions& options_;
  FontFace& font_;
  FontFace& fixed_;
  Canvas canvas_;
  SDL_Window* window_ = nullptr;
  Uint32 id_ = 0;
  bool video_ = false;
  int focus_ = 0;
  bool selected_ = false;  // the focused field's whole text is selected
  Uint32 previousWindow_ = 0;  // the window that had the keys before this one showed
  bool textInputBefore_ = false;
  int pressed_ = 0;
  std::vector<SDL_Event> events_;
  std::vector<Uint32> uncovered_;  // the application's windows exposed since the last turn
};

}  // namespace

namespace {

// Points at 96 pixels per inch.
int FacePixels(const Template& t) {
  const int points = t.hasFont && t.pointSize > 0 ? t.pointSize : 8;
  return (points * 96 + 36) / 72;
}

std::unique_ptr<FontFace> LoadFace(const Template& t) {
  return FontFace::Load(t.hasFont ? t.face.c_str() : "sans-serif", FacePixels(t));
}

// The dialog units follow the face as they do on the desktop the templates were written for: 4 units are
// the average letter width, 8 units the line height.
void BaseUnitsOf(FontFace& font, int* baseX, int* baseY) {
  const std::u32string letters = U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  *baseX = (font.TextWidth(letters) / 26 + 1) / 2;
  *baseY = font.LineHeight();
}

}  // namespace

bool WindowBaseUnits(const Template& t, int* baseX, int* baseY) {
  std::unique_ptr<FontFace> font = LoadFace(t);
  if (!font) return false;
  BaseUnitsOf(*font, baseX, baseY);
  return true;
}

DialogResult RunDialogWindow(Model& model, const Template& t, const DialogOptions& options) {
  std::unique_ptr<FontFace> font = LoadFace(t);
  std::unique_ptr<FontFace> fixed = FontFace::Load("monospace", FacePixels(t));
  if (!font || !fixed) return DialogResult{};
  int baseX = 0, baseY = 0;
  BaseUnitsOf(*font, &baseX, &baseY);

  // Lay the controls out again at the face's units, keeping what was set on them since.
  std::vector<Control> before = model.controls;
  std::string title = model.title;
  model.Build(t, options, baseX, baseY, baseY);
  model.title = title;
  for (const Control& old : before)
    if (Control* c = model.Find(old.id)) {
      c->text = old.text;
      c->enabled = old.enabled;
      c->firstLine = old.firstLine;
      c->scrollToEnd = old.scrollToEnd;
      c->imageWidth = old.imageWidth;
      c->imageHeight = old.imageHeight;
      c->image = old.image;
    }
  if (options.layout) options.layout(model, model.clientWidth, model.clientHeight);

  View view(model, options, *font, *fixed);
  if (!view.Open(t)) return DialogResult{};
  int id = view.Run();
  return DialogResult{id, EditTexts(model)};
}

}  // namespace platform::dialog_detail
