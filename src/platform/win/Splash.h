// The start-up splash: a borderless window centred on the primary display that shows one picture (a PNG,
// BMP or TGA file) at its own size, kept off the task bar. It has no procedure and no owner; it takes no
// input and is not one of the layer's windows, so it never receives messages.
#pragma once

namespace platform {

struct SplashScreen;

// Shows the picture. Null (and nothing shown) without a display or when the picture cannot be read.
SplashScreen* ShowSplashScreen(const char* picturePath);
// Closes the window; null does nothing.
void DestroySplashScreen(SplashScreen* splash);

}  // namespace platform
