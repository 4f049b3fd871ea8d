// Plain-text clipboard. Texts are 8-bit as the rest of the system keeps them. The video connection that
// owns the clipboard stays open for the life of the process once the clipboard is used, so a copied text
// outlives the window it was copied from. Without a desktop the clipboard lives inside the process.
// Images (ClipboardImage.cpp) travel on the same CLIPBOARD selection through a connection of their own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Replaces the clipboard's contents; an empty text empties it. False when the clipboard cannot be reached.
bool SetClipboardText(const char* text);
// True when the clipboard holds text.
bool HasClipboardText();
// The clipboard's text; empty when there is none or the clipboard cannot be reached.
std::string GetClipboardText();

// ---- images: CF_DIB blocks (platform/win/Dib.h), offered to other programs as "image/bmp" ----
// Puts the DIB on the clipboard in place of whatever it held. False when its header is refused or the
// desktop's clipboard cannot be taken (the clipboard then holds no image of ours).
bool SetClipboardDib(const uint8_t* dib, size_t size);
// The clipboard's image as a DIB: 1 read, 0 the clipboard holds no image, -1 the clipboard cannot be reached
// (its owner did not answer in time).
int GetClipboardDib(std::vector<uint8_t>& dib);
// True when the clipboard holds an image.
bool IsClipboardDibAvailable();
// Answers the requests other programs made for the image we hold; the message pump calls it, so an image
// copied here can be pasted elsewhere while the program runs. Cheap when there is nothing to do.
void ServiceClipboardRequests();
// Drops our image and the desktop connection; the next call connects again (tests switch displays).
void ResetImageClipboard();

}  // namespace platform
