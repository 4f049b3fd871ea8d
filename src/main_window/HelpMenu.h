// The Help menu and the optional links menu: the user manual, the forum and update addresses, the about
// box, and further addresses a language file may add. No address is built in: each is the text of a key of
// the text table ("FORUM_URL", "UPDATE_URL", "@ADV_URL<i>"); the links menu exists when "@ADV_MENU1" has a
// text that does not begin with '@', with one item per "@ADG_ITEM<i>" so configured, from 0 on.
//
// Only the manual "morvane-manual.pdf" (beside the program, in the working folder) and http or https
// addresses are ever opened, by the desktop's opener with the target as one argument. Anything else, a
// missing manual, a missing opener or an opener that fails is told to the user.
//
// User-interface thread only.
#pragma once

class FrameWidget;

constexpr const char* kManualFile = "morvane-manual.pdf";

// The Help menu, then the links menu when configured, right of the headers already on the bar.
void BuildHelpMenus(FrameWidget* menuBar);

// True for an http:// or https:// address with a host and no blank or control character.
bool IsWebAddress(const char* text);

// Tests: when set, receives the text key of each message instead of a message box.
extern void (*HelpMessageHook)(const char* textKey);
