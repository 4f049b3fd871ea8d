// The fill tool's process-wide settings that the fill's parts read outside the tool object itself. The tool
// binds the panel settings among them to its reflected members by address; the others it sets before each
// fill. User-interface thread only.
#pragma once

// "FillWithFreeze": the fill writes the mask instead of painting (false).
extern bool FillWithFreeze;
// The colour-distance limit of region growing (RGBA, 0..255 per channel): the tool's ColorDiff when it fills
// by colour, else 10000 (set before every fill; 32 at start).
extern float ColorDiffLimit;
