#include "ui/ModalDialog.h"

#include <algorithm>
#include <cstring>

#include "simple_widgets/RichText.h"
#include "app_options/OptionsShell.h"
#include "app_shell/ShellServices.h"
#include "engine_root/Root.h"
#include "math/IRenderSystem.h"
#include "math/TextOutput.h"
#include "platform/win/DialogScript.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/MessageLoop.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/TextWidget.h"
#include "simple_widgets/UnicodeFonts.h"
#include "simple_widgets/VScroller.h"
#include "ui/ColorPickerHook.h"
#include "ui/PropertyPanel.h"

namespace {

constexpr int kMargin = 4;
constexpr int kMinButton = 64;
constexpr int kButtonGap = 8;
constexpr int kFont = 12;
constexpr uint32_t kTextColor = 0xFFDDDDDD;
constexpr int kFrameDrawCalls = 100000;

int IconColumn(int kind) {
  static const int widths[] = {0, 32, 40, 64};
  return kind >= 0 && kind <= 3 ? widths[kind] : 0;
}
int IconCell(int kind) { return kind == 1 ? 53 : kind == 2 ? 54 : 0; }

int TextWidth(const char* text) { return GetUnicodeTextWidth(text); }

// The index of the button reading "Cancel" (as the text table gives it, or the word itself); -1 when none.
int CancelButton(const std::vector<std::string>& buttons) {
  const std::string local = GetLocalText("Cancel");
  for (size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i] == local || buttons[i] == "Cancel") return int(i);
  return -1;
}

void DefaultModalFrame() {
  IRS->SetDrawBudget(kFrameDrawCalls);
  if (Root* root = GetRoot()) root->Render();
  DrawActiveWidgets();
}

}  // namespace

void (*DrawModalFrame)() = &DefaultModalFrame;

void DrawModalFrameOnce() {
  if (IRS && IRS->BeginFrame()) {
    DrawModalFrame();
    IRS->EndFrame();
  }
}
void (*BuildColorPickerPanel)(BaseWidget* parent, ColorPickerState* state, bool framed) = nullptr;

FrameWidget* CreateDialogPanel(const char* text, const char* caption, const std::vector<std::string>& buttons,
                               int iconKind, BaseClass* object, BaseWidget* extra, int32_t* result) {
  if (!text) text = "";
  if (!caption) caption = "";
  auto* dialog = new FrameWidget;
  dialog->FrameTexture = -3;
  const int wIcon = IconColumn(iconKind);

  SetCurrentFont(kFont);
  int b = 0;
  for (const std::string& s : buttons) b = std::max(b, TextWidth(s.c_str()) + 8);
  b = std::max(b, kMinButton);
  const int n = int(buttons.size());
  const int buttonsWidth = (b + kButtonGap) * n;
  const int captionWidth = TextWidth(caption) + 32;
  int textWidth = std::max(std::min(TextWidth(text) + 32, 500), 450);
  if (object) textWidth = 500;
  int w = std::max({captionWidth, buttonsWidth, textWidth}) - 8;
  if (extra) w = std::max(w, int(extra->Rect.w));
  int D = w + wIcon + 16;

  const int t = text[0] ? DrawRichText(0, 0, text, kFont, 0xFFFFFFFF, &w, 0, 0, false) : 0;
  SetCurrentFont(kFont);
  const int L = GetTextHeight();
  int T = text[0] ? std::max(t, 64 - 2 * kMargin) : 0;

  BaseWidget* panel = nullptr;
  if (object) {
    panel = new BaseWidget;
    Rct r(float(kMargin), 0, float(D - 24 - wIcon), 0);
    BuildPropertyPanel(panel, &r, "", object, nullptr, 0);
    panel->Rect = r;
    T += 8 + int(r.h);
  }

  FrameWidget* captionBar = nullptr;
  if (caption[0]) {
    captionBar = new FrameWidget;
    captionBar->Rect = Rct(0, float(-L - 2), float(D), float(L + 2));
    captionBar->Color = WidgetShell().HeadersColor;
    captionBar->Text = caption;
    captionBar->Font = kFont;
    captionBar->Align = 1;
    captionBar->TextColor = kTextColor;
    dialog->AddSubWidget(captionBar);
  }

  auto* body = new FrameWidget;
  body->PushedLook = true;
  body->Rect = Rct(float(wIcon + 4), 4, float(D - 8 - wIcon), float(T + 8));
  if (text[0]) {
    auto* tw = new TextWidget;
    tw->Font = kFont;
    tw->Text = text;
    tw->TextColor = kTextColor;
    tw->WrapWidth = w;
    tw->Align = 0;
    tw->Rect = Rct(4, 4, float(w), float(t));
    body->AddSubWidget(tw);
  }

  int B = T;
  if (extra) {
    body->Rect.h += extra->Rect.h;
    extra->Rect.x = (body->Rect.w - extra->Rect.w) / 2;
    extra->Rect.y = float(B + 8);
    B += int(extra->Rect.h);
    body->AddSubWidget(extra);
  }
  B += 16;

  const Rct V = WidgetViewport();
  const int limit = int(V.h) - 200;
  if (B > limit) {
    body->rMargin = body->tMargin = body->bMargin = 3;
    D += 20;
    body->Rect.w += 20;
    dialog->Rect.w = float(D);
    if (captionBar) captionBar->Rect.w = float(D);
    body->Rect.h -= float(B - limit);
    T -= B - limit;
    B = limit;
    body->AddVScroller();
  }

  if (iconKind != 0) {
    auto* icon = new DrawTexRect;
    icon->SetIcon(0, IconCell(iconKind), 0, 0);
    icon->Rect = Rct(float((wIcon - 64) / 2), float((T - 64) / 2), 64, 64);
    icon->Color = 0xFFFFFFFF;
    dialog->AddSubWidget(icon);
  }

  ButtonManager* bm = &GetButtonManager();
  for (int i = 0; i < n; ++i) {
    auto* button = new FrameWidget;
    button->Text = buttons[size_t(i)].c_str();
    button->Font = kFont;
    button->TextColor = kTextColor;
    button->Align = 1;
    button->HoverColor = 0xFF909090;
    button->Rect = Rct(float(((2 * i + 1) * D / n) / 2 - b / 2), float(B), float(b), float(L + 4));
    button->AddCallback(514, Callback(bm, &ButtonManager::CloseDialog, CallbackArg(i + 1), CallbackArg(dialog),
                                      CallbackArg(result)));
    if (i == 0) {
      auto* enter = Callback(bm, &ButtonManager::CloseDialog, CallbackArg(1), CallbackArg(dialog), CallbackArg(result));
      enter->HotKey = 13;
      button->AddCallback(256, enter);
    }
    dialog->AddSubWidget(button);
  }
  if (n > 0) B += L + 8;

  if (panel) {
    panel->Rect.y = float(t + 8);
    body->AddSubWidget(panel);
  }
  dialog->AddSubWidget(body);
  dialog->Rect = Rct(float((int(V.w) - D) / 2), float((int(V.h) - B) / 2), float(D), float(B));
  SetCurrentFont(8);
  dialog->UpdateLayout();
  return dialog;
}

namespace {

// Centres a shown dialog in the viewport, as it was placed when built; answers whether all of it (the caption
// above its rectangle included) then lies on screen.
bool CentreDialog(FrameWidget* dialog, const Rct& view) {
  dialog->Rect.x = float((int(view.w) - int(dialog->Rect.w)) / 2);
  dialog->Rect.y = float((int(view.h) - int(dialog->Rect.h)) / 2);
  dialog->AbsX = dialog->Rect.x + dialog->lMargin;
  dialog->AbsY = dialog->Rect.y + dialog->tMargin;
  dialog->UpdateLayout();
  float e[4];
  dialog->GetContentExtent(e);
  return dialog->AbsX + e[0] >= 0 && dialog->AbsY + e[1] >= 0 && dialog->AbsX + e[2] <= view.w &&
         dialog->AbsY + e[3] <= view.h;
}

FrameWidget* ShowDialog(const char* text, const char* caption, const std::vector<std::string>& buttons, int icon,
                        BaseClass* object, BaseWidget* extra, int32_t* result) {
  FrameWidget* dialog = CreateDialogPanel(text, caption, buttons, icon, object, extra, result);
  dialog->Modal = true;
  AddActiveWidget(dialog);
  dialog->AbsX = dialog->Rect.x + dialog->lMargin;
  dialog->AbsY = dialog->Rect.y + dialog->tMargin;
  dialog->UpdateLayout();
  return dialog;
}

}  // namespace

int ShowModalDialog(const char* text, const char* caption, const std::vector<std::string>& buttons, int iconKind,
                    BaseClass* object, BaseWidget* extra) {
  // This dialog's own result: a dialog opened from inside it (and closed) cannot end this loop.
  int32_t result = 0;
  GetButtonManager().DialogResult = 0;
  FrameWidget* dialog = ShowDialog(text, caption, buttons, iconKind, object, extra, &result);
  uint32_t mask = object ? object->GetMemberMask() : 0;
  // A run driven from an answer file presses the button its next line names, as a click would.
  if (auto answer = platform::TakeScriptedAnswer("modal dialog", std::string("\"") + (caption ? caption : "") + "\"")) {
    const int i = platform::MatchAnswerButton(*answer, buttons);
    if (i >= 0) GetButtonManager().CloseDialog(CallbackArg(i + 1), CallbackArg(dialog), CallbackArg(&result));
  }
  MessageLoopSteps steps;
  steps.Modal = true;
  bool closed = false;
  steps.Finished = [&] { return result != 0 || closed; };
  // Escape presses the dialog's Cancel button; a dialog without one closes unanswered (0), which its
  // caller takes as no choice made, as after a quit (never the "No" of a question, never a "Discard").
  steps.Cancel = [&] {
    GetButtonManager().CloseDialog(CallbackArg(CancelButton(buttons) + 1), CallbackArg(dialog), CallbackArg(&result));
    closed = true;
  };
  // The viewport the dialog was placed in. A resized window (the device reset in the loop's message
  // handling) gets the dialog centred again, or built again to fit when it no longer lies whole on screen
  // (the build gives a tall content a scroller).
  Rct placedIn = WidgetViewport();
  steps.Frame = [&] {
    bool rebuild = false;
    if (object && object->GetMemberMask() != mask) {
      // The object shows or hides members by its own values: rebuild with the values it holds now.
      mask = object->GetMemberMask();
      rebuild = true;
    }
    const Rct view = WidgetViewport();
    if (view.w != placedIn.w || view.h != placedIn.h) {
      placedIn = view;
      rebuild |= !CentreDialog(dialog, view);
    }
    if (rebuild) {
      // The extra widget belongs to the caller: it moves to the new dialog instead of going down with the old.
      // It is taken out of its holder's list (not left there as an empty slot the old tree's walks would meet).
      if (extra)
        if (BaseWidget* holder = extra->GetParentWidget())
          if (const int32_t at = holder->SubWidgets.find(extra); at >= 0) holder->SubWidgets.Del(at, 1);
      // The old dialog stays listed until the main loop's next pass: it must not hold the input.
      dialog->DestroyTree();
      dialog->Modal = false;
      dialog->Visible = false;
      dialog = ShowDialog(text, caption, buttons, iconKind, object, extra, &result);
    }
    DrawModalFrame();
    IRS->EndFrame();
  };
  RunMessageLoop(steps);
  DrawModalFrameOnce();
  return result;
}

void MsgBoxOk(const char* text, const char* caption) { ShowModalDialog(text, caption, {"Ok"}, 1, nullptr, nullptr); }

bool MsgBoxYesNo(const char* textKey, const char* captionKey) {
  return ShowModalDialog(GetLocalText(textKey), GetLocalText(captionKey), {"Yes", "No"}, 2, nullptr, nullptr) == 1;
}

int MsgBoxChoice(const char* textKey, const char* captionKey, const char* const* buttonKeys) {
  std::vector<std::string> buttons;
  for (int i = 0; buttonKeys && buttonKeys[i]; ++i) {
    if (!buttonKeys[i][0]) {
      if (i == 0) continue;
      break;
    }
    buttons.emplace_back(GetLocalText(buttonKeys[i]));
  }
  return ShowModalDialog(GetLocalText(textKey), GetLocalText(captionKey), buttons, 2, nullptr, nullptr);
}

bool ColorPickerDialog(uint32_t* colour) {
  auto* container = new BaseWidget;
  container->Rect = Rct(0, 0, 450, 500);
  OptionsShell& shell = GetOptionsShell();
  // The dialog edits a copy of the colour through swatch 0's packed store, never the pen colours; it starts
  // in the remembered field mode and hands its mode back when it closes.
  uint32_t edited = *colour;
  ColorPickerState state;
  state.Mode = shell.GetPickerType();
  state.SliderKind = shell.GetPickerMode();
  state.SwatchSlots[0] = state.SwatchSlots[1] = -1;
  state.SwatchColors[0] = &edited;
  if (BuildColorPickerPanel) BuildColorPickerPanel(container, &state, false);
  const int pressed =
      ShowModalDialog("", GetLocalText("COLOR_PICKER"), {"Ok", "Cancel"}, 0, nullptr, container);
  shell.SetPickerType(state.Mode);
  if (pressed != 1) return false;
  *colour = edited;
  return true;
}

namespace {
int OptionsDialog(const char* textKey, const char* captionKey, const std::vector<std::string>& buttons, int icon,
                  BaseClass* object) {
  std::vector<std::string> texts;
  for (const std::string& b : buttons) texts.emplace_back(GetLocalText(b.c_str()));
  return ShowModalDialog(textKey && textKey[0] ? GetLocalText(textKey) : "", GetLocalText(captionKey), texts, icon,
                         object, nullptr);
}
}  // namespace

void InstallDialogServices() {
  ShellServices.MsgBoxYesNo = &MsgBoxYesNo;
  OptionsModalDialog = &OptionsDialog;
}
