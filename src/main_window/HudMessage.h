// The centred message of the main view: a short text (already localised) shown over the painting view for
// a number of milliseconds, then fading out over one more second. A new message replaces the one shown.
// The per-frame routine draws it after the widgets.
//
// User-interface thread only.
#pragma once
#include <cstdint>

// Shows `text` from now on for `milliseconds` (a negative time counts as 0); null or empty text hides it.
void ShowHudMessage(const char* text, int32_t milliseconds);
// The message's opacity at tick `now` (milliseconds): 1 during its time, falling linearly to 0 over the
// second after it, 0 when there is no message.
float HudMessageOpacity(uint32_t now);
// Draws the message centred in the viewport with its opacity at `now`; nothing once it has faded out.
void DrawHudMessage(uint32_t now);

// How long the message fades out after its time, milliseconds.
constexpr uint32_t kHudMessageFadeMs = 1000;
