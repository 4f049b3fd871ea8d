/*
 * Holds the one global sprite source pointer, which starts out null.
 */
#include "widgets/WidgetSprites.h"

WidgetSpriteSource* WidgetSprites = nullptr;
