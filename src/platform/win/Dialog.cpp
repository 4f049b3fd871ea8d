/*
 * Turns a binary dialog template into a Model of controls and gets an answer for it.
 * DialogBoxIndirect parses, builds and lays out the model, then takes answers waiting from tests
 * or an answer file, then shows a window if there is a window system, and otherwise prints the
 * dialog and takes its default button. Whatever the source, an answer ends the dialog only when
 * the command hook accepts it. The hooks change the Model through its setters, whose dirty flags
 * say that drawing is due. The answer queue, the answerer and the record of shown dialogs are
 * shared by all dialogs under one mutex.
 */
#include "platform/win/Dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>

#include "platform/font/FaceLoader.h"
#include "platform/win/DialogModel.h"
#include "platform/win/DialogScript.h"

namespace platform {

namespace dialog_detail {

namespace {

// Reads the little-endian fields of a template, refusing to step past its end.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Word(WORD* v) {
    if (pos_ + 2 > size_) return false;
    *v = static_cast<WORD>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return true;
  }
  bool Dword(DWORD* v) {
    // Two words, low one first. A failure on the second leaves the position after the first, which
    // does no harm because ParseTemplate gives up at the first failed read.
    WORD lo, hi;
    if (!Word(&lo) || !Word(&hi)) return false;
    *v = static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16);
    return true;
  }
  // Positions and sizes are signed: 0xFFFF reads as -1.
  bool Short(int* v) {
    WORD w;
    if (!Word(&w)) return false;
    *v = static_cast<int16_t>(w);
    return true;
  }
  // A zero-terminated UTF-16 string, as UTF-8.
  bool String(std::string* out) {
    std::u16string s;
    for (;;) {
      WORD w;
      if (!Word(&w)) return false;
      if (w == 0) break;
      s.push_back(static_cast<char16_t>(w));
    }
    *out = ToUtf8(s);
    return true;
  }
  // A string or, after 0xFFFF, an ordinal; an empty string for 0x0000.
  bool StringOrOrdinal(std::string* text, int* ordinal) {
    *ordinal = -1;
    text->clear();
    WORD w;
    // Only looks at the word without stepping over it: if it is not 0xFFFF it is already the first
    // character of the string, and String must read it again.
    if (pos_ + 2 > size_) return false;
    w = static_cast<WORD>(data_[pos_] | (data_[pos_ + 1] << 8));
    if (w == 0xFFFF) {
      pos_ += 2;
      WORD ord;
      if (!Word(&ord)) return false;
      *ordinal = ord;
      return true;
    }
    return String(text);
  }
  // Rounds up to a multiple of 4 counted from the start of the template, not by memory address: 18
  // becomes 20, and 20 stays.
  bool Align4() {
    size_t p = (pos_ + 3) & ~size_t(3);
    if (p > size_) return false;
    pos_ = p;
    return true;
  }
  bool Skip(size_t n) {
    if (pos_ + n > size_) return false;
    pos_ += n;
    return true;
  }

  // Joins surrogate pairs: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate
  // without its partner becomes U+FFFD.
  static std::string ToUtf8(const std::u16string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      char32_t c = s[i];
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
        ++i;
      } else if (c >= 0xD800 && c < 0xE000) {
        c = 0xFFFD;
      }
      AppendUtf8(out, c);
    }
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// An unlisted atom gets a name such as "#134", which KindOf sorts under Other.
std::string ClassOfAtom(int atom) {
  switch (atom) {
    case DLG_CLASS_BUTTON: return "Button";
    case DLG_CLASS_EDIT: return "Edit";
    case DLG_CLASS_STATIC: return "Static";
    case 0x0083: return "ListBox";
    case 0x0084: return "ScrollBar";
    case 0x0085: return "ComboBox";
    default: return "#" + std::to_string(atom);
  }
}

// Ignores case for ASCII letters only, whatever the locale.
bool SameClass(const std::string& a, const char* b) {
  size_t n = std::char_traits<char>::length(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

ControlKind KindOf(const TemplateItem& item) {
  if (SameClass(item.className, "Button")) {
    // The low four bits of a button's style hold its type. Types other than the two push buttons,
    // such as check boxes and group boxes, count as Static, so they are never offered as an
    // answer's button.
    DWORD type = item.style & 0xF;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON ? ControlKind::PushButton : ControlKind::Static;
  }
  if (SameClass(item.className, "Edit")) return ControlKind::Edit;
  if (SameClass(item.className, "Static")) return ControlKind::Static;
  if (SameClass(item.className, "msctls_statusbar32")) return ControlKind::StatusBar;
  return ControlKind::Other;
}

}  // namespace

// Reads the fields strictly in the order they are stored, since each string's length decides where
// the next field begins. The result is moved to `out` only at the end, so a template cut short
// leaves it unchanged.
bool ParseTemplate(const void* data, size_t size, Template* out) {
  if (!data || !out) return false;
  Reader r(static_cast<const uint8_t*>(data), size);
  Template t;
  WORD count = 0;
  if (!r.Dword(&t.style) || !r.Dword(&t.exStyle) || !r.Word(&count)) return false;
  // The extended template form starts with version 1 and signature 0xFFFF; it is not one we read.
  if ((t.style & 0xFFFF) == 1 && (t.style >> 16) == 0xFFFF) return false;
  if (!r.Short(&t.x) || !r.Short(&t.y) || !r.Short(&t.cx) || !r.Short(&t.cy)) return false;
  std::string menu, cls;
  int menuOrd, clsOrd;
  if (!r.StringOrOrdinal(&menu, &menuOrd) || !r.StringOrOrdinal(&cls, &clsOrd) || !r.String(&t.title)) return false;
  // The point size and face name are present only with this style; read without it, they would
  // swallow the start of the first item.
  if (t.style & DS_SETFONT) {
    WORD points;
    if (!r.Word(&points) || !r.String(&t.face)) return false;
    t.hasFont = true;
    t.pointSize = points;
  }
  for (int i = 0; i < count; ++i) {
    TemplateItem item;
    WORD id;
    int clsOrdinal, textOrdinal;
    // Each item starts on a 4-byte boundary, and the strings before it can end off one.
    if (!r.Align4() || !r.Dword(&item.style) || !r.Dword(&item.exStyle) || !r.Short(&item.x) || !r.Short(&item.y) ||
        !r.Short(&item.cx) || !r.Short(&item.cy) || !r.Word(&id))
      return false;
    item.id = id;
    if (!r.StringOrOrdinal(&item.className, &clsOrdinal)) return false;
    // An ordinal is at least 0, and -1 marks a class given by name, which is kept as read.
    if (clsOrdinal >= 0) item.className = ClassOfAtom(clsOrdinal);
    if (!r.StringOrOrdinal(&item.text, &textOrdinal)) return false;
    WORD extra;
    if (!r.Word(&extra) || !r.Skip(extra)) return false;
    t.items.push_back(std::move(item));
  }
  *out = std::move(t);
  return true;
}

// Creates the controls from the template first and then applies the options, which find controls
// by id. Dock comes last, so a status bar's place in the template is overruled.
void Model::Build(const Template& t, const DialogOptions& options, int baseX, int baseY, int line) {
  // Dialog units to pixels, rounded to nearest: a width unit is a quarter of baseX and a height
  // unit an eighth of baseY. 50 units at base 6 give (300 + 2) / 4 = 75; 14 at base 13 give (182 +
  // 4) / 8 = 23.
  auto px = [&](int dlu, int base, int per) { return (dlu * base + per / 2) / per; };
  title = options.title.empty() ? t.title : options.title;
  clientWidth = px(t.cx, baseX, 4);
  clientHeight = px(t.cy, baseY, 8);
  lineHeight = line;
  controls.clear();
  for (const TemplateItem& item : t.items) {
    Control c;
    c.id = item.id;
    c.kind = KindOf(item);
    c.className = item.className;
    c.text = item.text;
    c.style = item.style;
    c.x = px(item.x, baseX, 4);
    c.y = px(item.y, baseY, 8);
    c.w = px(item.cx, baseX, 4);
    c.h = px(item.cy, baseY, 8);
    c.enabled = (item.style & WS_DISABLED) == 0;
    c.visible = (item.style & WS_VISIBLE) != 0;
    controls.push_back(std::move(c));
  }
  for (const auto& [id, text] : options.texts) SetText(id, text);
  for (int id : options.disabled) Enable(id, false);
  for (int id : options.fixedPitch)
    if (Control* c = Find(id)) c->fixedPitch = true;
  for (const auto& [id, colors] : options.colors)
    if (Control* c = Find(id)) {
      c->hasColors = true;
      c->colors = colors;
    }
  Dock(clientWidth, clientHeight);
  dirty = titleDirty = true;
}

// The first control with the id wins, so later ones sharing it cannot be reached by id. The
// pointer is good only until `controls` changes size.
Control* Model::Find(int id) {
  for (Control& c : controls)
    if (c.id == id) return &c;
  return nullptr;
}

const Control* Model::Find(int id) const {
  for (const Control& c : controls)
    if (c.id == id) return &c;
  return nullptr;
}

// Takes the new client size and lays status bars along the bottom edge at full width; other
// controls keep their places.
void Model::Dock(int width, int height) {
  clientWidth = width;
  clientHeight = height;
  for (Control& c : controls)
    if (c.kind == ControlKind::StatusBar) {
      c.h = StatusBarHeight(lineHeight);
      c.x = 0;
      c.y = height - c.h;
      c.w = width;
    }
  dirty = true;
}

// A copy, so that a test can keep or inspect it without touching the live model.
ShownDialog Model::Snapshot() const {
  ShownDialog s;
  s.title = title;
  for (const Control& c : controls) s.controls.push_back({c.id, c.className, c.text, c.enabled});
  s.focus = focus;
  return s;
}

bool Model::GetRect(int id, RECT* rect) const {
  const Control* c = Find(id);
  if (!c || !rect) return false;
  *rect = RECT{c->x, c->y, c->x + c->w, c->y + c->h};
  return true;
}

// Setters mark the dialog for drawing only when something changes: hooks may call them on every tick.
void Model::MoveControl(int id, int x, int y, int width, int height) {
  Control* c = Find(id);
  if (!c) return;
  // Clamped before the comparison, so a repeated negative size counts as no change.
  width = std::max(0, width);
  height = std::max(0, height);
  if (c->x == x && c->y == y && c->w == width && c->h == height) return;
  c->x = x;
  c->y = y;
  c->w = width;
  c->h = height;
  dirty = true;
}

// Refuses an image whose pixel count differs from width x height. Pixels are not compared with the
// old ones, so an accepted image means a redraw.
void Model::SetImage(int id, int width, int height, const std::vector<uint32_t>& argb) {
  Control* c = Find(id);
  if (!c || width <= 0 || height <= 0 || argb.size() != static_cast<size_t>(width) * height) return;
  c->imageWidth = width;
  c->imageHeight = height;
  c->image = argb;
  dirty = true;
}

std::string Model::GetText(int id) const {
  const Control* c = Find(id);
  return c ? c->text : std::string();
}

void Model::SetText(int id, const std::string& text) {
  Control* c = Find(id);
  if (!c || c->text == text) return;
  c->text = text;
  dirty = true;
}

void Model::ScrollToEnd(int id) {
  if (Control* c = Find(id)) {
    c->scrollToEnd = true;
    dirty = true;
  }
}

void Model::Enable(int id, bool enabled) {
  Control* c = Find(id);
  if (!c || c->enabled == enabled) return;
  c->enabled = enabled;
  dirty = true;
}

bool Model::IsEnabled(int id) const {
  const Control* c = Find(id);
  return c && c->enabled;
}

void Model::SetTitle(const std::string& t) {
  if (title == t) return;
  title = t;
  // Kept apart from `dirty`, because a new title needs no redraw of the controls.
  titleDirty = true;
}

void Model::GetClientSize(int* width, int* height) const {
  if (width) *width = clientWidth;
  if (height) *height = clientHeight;
}

std::map<int, std::string> EditTexts(const Model& model) {
  std::map<int, std::string> out;
  for (const Control& c : model.controls)
    if (c.kind == ControlKind::Edit) out[c.id] = c.text;
  return out;
}

}  // namespace dialog_detail

namespace {

using dialog_detail::Control;
using dialog_detail::ControlKind;
using dialog_detail::Model;

// Guards the three variables below.
std::mutex g_mutex;
std::deque<DialogAnswer> g_answers;
DialogAnswerer g_answerer;
std::vector<ShownDialog> g_shown;

// SDL's offscreen and dummy drivers count as no window system even when a display is set.
bool HasWindowSystem() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::string(driver) == "offscreen" || std::string(driver) == "dummy")) return false;
  return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

// The next answer a test has for this dialog: the queue first, then the answerer.
std::optional<DialogAnswer> TestAnswer(const Model& model) {
  DialogAnswerer answerer;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_answers.empty()) {
      DialogAnswer a = std::move(g_answers.front());
      g_answers.pop_front();
      return a;
    }
    // Copied under the lock but called after it is released, so the answerer may itself queue
    // answers or read the shown dialogs without a deadlock.
    answerer = g_answerer;
  }
  if (answerer) return answerer(model.Snapshot());
  // From the answer file of a run driven from outside: the push button with the label written.
  if (auto scripted = TakeScriptedAnswer("dialog", "\"" + model.title + "\"")) {
    // Two lists in step: the index matched among the labels picks the id.
    std::vector<std::string> labels;
    std::vector<int> ids;
    for (const Control& c : model.controls)
      if (c.kind == ControlKind::PushButton) {
        labels.push_back(c.text);
        ids.push_back(c.id);
      }
    const int i = MatchAnswerButton(*scripted, labels);
    if (i >= 0) return DialogAnswer{ids[size_t(i)], {}};
    if (scripted->cancel) return DialogAnswer{IDCANCEL, {}};
  }
  return std::nullopt;
}

// False from the hook keeps the dialog open; without a hook a command closes it.
bool RunCommand(Model& model, const DialogOptions& options, int id) {
  return options.command ? options.command(model, id) : true;
}

DialogResult Finish(const Model& model, int id) { return DialogResult{id, dialog_detail::EditTexts(model)}; }

// A command from outside a window: ids of controls that are disabled are not pressable.
bool Pressable(const Model& model, int id) {
  const Control* c = model.Find(id);
  return !c || c->enabled;
}

// Tries the caller's default, then the first enabled default push button of the template, and at
// last IDCANCEL.
int DefaultAnswer(const Model& model, const DialogOptions& options) {
  if (options.defaultId && Pressable(model, options.defaultId)) return options.defaultId;
  for (const Control& c : model.controls)
    if (c.kind == ControlKind::PushButton && (c.style & 0xF) == BS_DEFPUSHBUTTON && c.enabled) return c.id;
  return IDCANCEL;
}

// The dialog as text: its title, its statics and edits; of a multiline edit only the last line, where
// the newest text of a log is.
void Print(const Model& model) {
  std::string text = "[" + model.title + "]";
  for (const Control& c : model.controls) {
    if ((c.kind != ControlKind::Static && c.kind != ControlKind::Edit) || c.text.empty()) continue;
    std::string shown = c.text;
    if (c.kind == ControlKind::Edit && (c.style & ES_MULTILINE)) {
      // For "a\r\nbc\r\n" the last text character is at 4 and the break before it at 2, so the two
      // characters from 3, "bc", are shown. An edit holding nothing but line breaks is left out.
      size_t end = shown.find_last_not_of("\r\n");
      if (end == std::string::npos) continue;
      size_t start = shown.find_last_of("\r\n", end);
      shown = shown.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
    }
    text += "\n" + shown;
  }
  std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace

bool CheckDialogTemplate(const void* dialogTemplate, size_t size) {
  dialog_detail::Template t;
  return dialog_detail::ParseTemplate(dialogTemplate, size, &t);
}

DialogResult DialogBoxIndirect(const void* dialogTemplate, size_t size, const DialogOptions& options) {
  dialog_detail::Template t;
  if (!dialog_detail::ParseTemplate(dialogTemplate, size, &t)) {
    std::fprintf(stderr, "dialog template unreadable (%zu bytes)\n", size);
    return DialogResult{};
  }
  // Laid out at the units of the face its window will show, so that the hooks (a procedure placing the
  // dialog by its size) see it as it shows; without a window at those of an 8-point face: 6 x 13 pixels.
  int baseX = 6, baseY = 13;
  // The bases are set again on failure, as the call may already have written to them.
  if (HasWindowSystem() && !dialog_detail::WindowBaseUnits(t, &baseX, &baseY)) baseX = 6, baseY = 13;
  Model model;
  model.Build(t, options, baseX, baseY, baseY);
  if (options.layout) options.layout(model, model.clientWidth, model.clientHeight);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Recorded after the layout hook and before any answer, so tests see the dialog as it opens.
    g_shown.push_back(model.Snapshot());
  }
  for (;;) {
    // Runs before each answer is taken; true from it ends the dialog as cancelled.
    if (options.idle && options.idle(model)) return Finish(model, IDCANCEL);
    std::optional<DialogAnswer> answer = TestAnswer(model);
    if (!answer) break;
    for (const auto& [id, text] : answer->texts) model.SetText(id, text);
    // The texts of the answer are already in the model at this point and stay there, though its
    // button is disabled; the next answer is then asked for.
    if (!Pressable(model, answer->id)) continue;
    if (RunCommand(model, options, answer->id)) return Finish(model, answer->id);
  }
  if (HasWindowSystem()) {
    DialogResult r = dialog_detail::RunDialogWindow(model, t, options);
    // An id of -1 is the one result that falls through to the printed form; others are the user's
    // answer.
    if (r.id != -1) return r;
  }
  Print(model);
  int id = DefaultAnswer(model, options);
  if (RunCommand(model, options, id)) return Finish(model, id);
  // Nobody is there to try again when the hook refuses the default, so the dialog ends as
  // cancelled.
  return Finish(model, IDCANCEL);
}

bool DialogAnswersWaiting() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return !g_answers.empty() || static_cast<bool>(g_answerer);
}

void QueueDialogAnswer(int id, std::map<int, std::string> texts) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_answers.push_back(DialogAnswer{id, std::move(texts)});
}

// Empties the queue only; an answerer that is set stays in place, and an empty one passed to
// SetDialogAnswerer removes it.
void ClearDialogAnswers() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_answers.clear();
}

void SetDialogAnswerer(DialogAnswerer answerer) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_answerer = std::move(answerer);
}

std::vector<ShownDialog> TakeShownDialogs() {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<ShownDialog> out;
  // The swap empties the record, so each shown dialog is reported once.
  out.swap(g_shown);
  return out;
}

}  // namespace platform
