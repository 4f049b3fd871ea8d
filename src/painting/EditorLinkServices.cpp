// What the painting library answers for the image-editor link: clearing the model drops every link.
#include "export/EditorLink.h"
#include "painting/PaintingServices.h"

void PaintingModelHost::ClearImageEditorConnectors() { ClearConnectors(); }
