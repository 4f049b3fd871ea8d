// Plain-text clipboard. Texts are 8-bit as the rest of the system keeps them. The video connection that
// owns the clipboard stays open for the life of the process once the clipboard is used, so a copied text
// outlives the window it was copied from. Without a desktop the clipboard lives inside the process.
#pragma once
#include <string>

namespace platform {

// Replaces the clipboard's contents; an empty text empties it. False when the clipboard cannot be reached.
bool SetClipboardText(const char* text);
// True when the clipboard holds text.
bool HasClipboardText();
// The clipboard's text; empty when there is none or the clipboard cannot be reached.
std::string GetClipboardText();

}  // namespace platform
