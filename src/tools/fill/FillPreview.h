// The fill tool's preview ball: what a fill with the current settings would do (the pen's colour, specular
// and depth, shaped by the chosen distortion) computed over the dome of FillPreviewImage.h. The picture is
// recomputed only when a hash of its inputs changes: the fill tool's XML form (with the distortion's
// parameters), the pen channel switches, UsePenColor and both pen colours. The camera does not enter it.
// User-interface thread only.
#pragma once
#include <cstdint>

// The hash of everything the picture depends on.
int32_t FillPreviewHash();
// The hash last recomputed for (0 at start).
int32_t StoredFillPreviewHash();
// Recomputes the picture when the hash changed; answers whether it did. Rewrites FillMatrix to the preview
// form when it recomputes.
bool UpdateFillPreview();
// Recomputes the picture unconditionally.
void RecomputeFillPreview();
// Installs UpdateFillPreview as the fill tool's per-frame preview refresh.
void InstallFillPreview();
