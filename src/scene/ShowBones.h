// ShowBones: the process-wide switch of the skeleton drawing of model instances. The model-editor window
// stores the Scroll Lock state into it every frame (toggled on or held); the instance drawing reads it.
#pragma once

extern bool ShowBones;
