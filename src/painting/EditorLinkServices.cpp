// What the painting library answers for the image-editor link: clearing the model drops every link.
#include "export/EditorLink.h"
#include "tools/PaintingServices.h"

void PaintingModelHost::ClearImageEditorConnectors() { ClearConnectors(); }
