#include "engine/render_dx9/IRenderSystem.h"

IRenderSystem* IRS = nullptr;
