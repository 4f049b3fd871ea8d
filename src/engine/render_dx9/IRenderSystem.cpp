// The render system's global interface pointer: null until the render system object exists, which sets it
// once and for the rest of the process.
#include "engine/render_dx9/IRenderSystem.h"

IRenderSystem* IRS = nullptr;
