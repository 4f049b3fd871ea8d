// A pen made from a 3D object: the user picks an OBJ or LWO file, turns and scales the object in a modal
// dialog, and accepts; the object's relief seen from the front becomes the height map of a new image pen.
//
// Obj2Pen renders the object in software: its triangles are scan-converted with a depth buffer into a
// grey shaded preview texture ("PenPrevirew", locked for writing). The view looks along -z with x to the
// right and y up; the square [-1, 1]^2 fills the larger side of the render, y grows downwards in pixels. A
// larger depth is nearer to the viewer; only what lies in front of the cut depth (depthShift) counts.
// MakePenImage renders at twice the size and averages 2 x 2 depths into one pen texel: height = depth / the
// largest depth, alpha = 4 x that (so the outline is opaque while the height keeps its range), colour
// white, specular 1.
//
// User-interface thread only; the render system must exist for the preview texture.
#pragma once
#include <cstdint>
#include <string>

#include "math/Matrix4D.h"
#include "model/RasterOp.h"
#include "simple_widgets/SimpleWidgets.h"

namespace comms {
class cMesh;
}
class FrameWidget;

// Height of the main window's top bar, which the dialog keeps clear of (set by the main window; 48).
extern int32_t MainTopBarHeight;

class Obj2Pen : public RasterOp {
 public:
  Matrix4D transform = Matrix4D::identity;  // object to view, row vectors
  comms::cMesh* mesh = nullptr;             // owned once loaded
  int32_t width = 256, height = 256;        // render size in pixels
  int32_t texture = -1;                     // the preview texture
  uint32_t* pixels = nullptr;               // the locked texture while rendering
  int32_t pitch = 0;                        // bytes per locked row
  float* depth = nullptr;                   // width x height, row-major, owned
  uint32_t shade = 0;                       // colour of the triangle being drawn
  int32_t result = 0;                       // 0 running, 1 accepted, 2 cancelled
  float radius = 1.2f;                      // 1.2 x the largest vertex distance from the centre
  int32_t sizeIndex = 1;                    // 0 = 128, 1 = 256, 2 = 512
  int32_t proportion = 0;                   // 0 1:1, 1 1:2, 2 2:1, 3 1:4, 4 4:1 (width : height)
  float depthShift = 0;                     // cut depth, -1 (nothing) .. 1 (everything)
  float zOffset = 0;
  float zMax = 0, zMin = 0;

  Obj2Pen();
  ~Obj2Pen() override;
  Obj2Pen(const Obj2Pen&) = delete;
  Obj2Pen& operator=(const Obj2Pen&) = delete;

  // Loads the mesh (triangulated, with normals), centres it on its mean vertex and sets the starting view;
  // false when the file gives no mesh.
  bool LoadObject(const char* fileName);
  // width and height from sizeIndex and proportion.
  void ApplySizeChoice();
  // Draws the object into the texture and the depth buffer at the current width and height.
  // False (preview and depths as they were) when the texture cannot be locked.
  bool Render();
  // Renders at double size and writes the pen file; false when nothing could be written.
  bool MakePenImage(const char* fileName);
  // The dialog's frame with all its controls, centred in the viewport, not yet shown.
  FrameWidget* BuildDialog();

  // --- Dialog callbacks ---
  bool SetView(CallbackArg command);
  bool OnMouse();
  bool SetResult(CallbackArg value);
  bool BindPreview(CallbackArg widget);

  // The depth test of the rasteriser: pixels outside the render are ignored; a nearer depth wins.
  void PutTexel(int x, int y, float z, float w1, float w2) override;

 private:
  void AllocateTarget();
  void FreeTarget();
  int32_t previewWidth_ = 512, previewHeight_ = 512;
  bool leftWasDown_ = false, rightWasDown_ = false;
  int lastX_ = 0, lastY_ = 0;
  bool haveLast_ = false;
};

// Runs the modal dialog for the object in `fileName`; true when the user accepted. A file that gives no
// mesh answers false without showing anything. A quit request during the dialog ends it as cancelled and is
// handed back to the main loop.
bool CreatePenFromObject(Obj2Pen& renderer, const char* fileName);

// The pen or strip panel's "add from object" command: the dialog, then on acceptance a new pen file in the
// folder on view of the pen (strip false) or strip (strip true) folder, named after the object and the
// tick count (an existing file is never overwritten), added to that list. The new file's path, or "" when
// the user cancelled or nothing was made.
std::string AddPenFromObject(const char* fileName, bool strip);
// The name the command gives a pen made from `objectFile` in `folder` (with its trailing backslash) at
// `tick`: "<folder><object name>_<tick low 16 bits, 4 hex digits>.mclp", the number counted up past names
// that exist already.
std::string ObjectPenFileName(const std::string& folder, const char* objectFile, uint32_t tick);
