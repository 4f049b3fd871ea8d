/*
 * Defines the skeleton drawing switch, off at start.
 */
#include "scene/ShowBones.h"

bool ShowBones = false;
