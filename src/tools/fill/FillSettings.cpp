// The fill tool's process-wide settings read outside the tool object (see FillSettings.h).
#include "tools/fill/FillSettings.h"

bool FillWithFreeze = false;
float ColorDiffLimit = 32.0f;
