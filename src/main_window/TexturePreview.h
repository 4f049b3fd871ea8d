// The texture preview windows: the painted model's colour texture, normal map and specular map shown flat,
// with pan, zoom and an optional outline of the faces in texture space.
//
// The three windows share one view: the image square's side P (pixels), the zoom Z (texels of the larger
// texture side per image pixel: T / P shows the whole texture, 1 one texel per pixel), the pan (offset of
// the view centre from the texture centre in texture units) and the outline mode. T is the larger side of
// the model's render textures; P and the fit zoom are taken when a window is created.
//
// Each window is modal while it is shown: only it receives mouse and keys until TP_CLOSE, its close box
// or Escape hides it. The windows are top-level widgets (the toolkit honours the modal flag on top-level
// widgets and their direct children only); the builder of the main interface creates them on every build,
// and creating one again deletes the window it replaces.
//
// Without a texture (T = 0) or without room for the image (P <= 0) the image stays empty and no outline is
// drawn; the conversions then answer the view centre.
//
// The view commands of the VIEW menu (RunViewCommand, ui/MainWindowShared.h): 0, 1, 2 show the colour,
// normals and specular windows; 3 .. 8 choose the model's view mode 0 .. 5 with its shading on.
//
// User-interface thread only.
#pragma once

class FrameWidget;

struct PreviewView {
  float Side = 0;       // P
  float Zoom = 1;       // Z
  float PanX = 0, PanY = 0;
  int Wireframe = 0;    // 0 none, 1 the imported polygons, 2 the painted faces
  bool PreviousHeld = false;
  int PreviousX = 0, PreviousY = 0;
};
extern PreviewView PreviewState;
// A view command waiting for RunPendingViewCommand; -1 none.
extern int PendingViewCommand;

// Builds one preview window, hidden, showing `textureId` through the shader, titled by the key; the window
// goes to *window (the one there before, when still alive, is deleted).
void CreateTexturePreview(int textureId, const char* titleKey, int shaderId, FrameWidget** window);

// Between the image square (pixels from its top-left corner) and texture coordinates.
void PreviewScreenToUv(float x, float y, float& u, float& v);
void PreviewUvToScreen(float u, float v, float& x, float& y);
// T / P, the zoom that shows the whole texture; 0 without a texture or an image.
float PreviewFitZoom();
