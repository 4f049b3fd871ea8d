// The sample models offered on a fresh start: a window with one picture per image file of
// "Textures\thumbnails\" ("*.dds", listing order); clicking picture i imports the mesh of the same name
// from "Samples\" ("<name>.obj"; a name holding "plane1x1" makes the image plane instead). The window
// hides itself when a model is chosen and whenever the painted model is cleared; it stays hidden while the
// chosen sample's import asks its questions, and comes back when the import ends without a model.
//
// The pictures' texture ids, in picture order, are the only state: a picture finds its sample through the
// name of its texture.
//
// User-interface thread only.
#pragma once
#include <cstdint>

#include "ClassEngine/DynArray.h"

class FrameWidget;

// The window last made by ShowModelThumbnails (hidden, not deleted, once a model is chosen); null before.
extern FrameWidget* ThumbnailWindow;
// Render-system texture ids of the pictures shown, in picture order.
extern DynArray<int32_t> ThumbnailTextures;

// Builds and shows the window in MainColumn (a top-level widget without one); nothing when the folder holds
// no picture, or while a chosen sample is being imported. Pictures of an earlier window are released first.
void ShowModelThumbnails();
// Releases the pictures' textures and hides the window.
void FreeModelThumbnails();
