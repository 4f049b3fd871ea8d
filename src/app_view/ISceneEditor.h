// ISceneEditor: what other editors reach of the scene-viewing window (the model editor) through
// CurrentSceneEditor: the camera it renders, its ground grid and the node selected in its tree.
#pragma once
#include <cstdint>

class IReflected;

class ISceneEditor {
 public:
  // Runs the window's frame.
  virtual void OnFrame() = 0;
  virtual void SetActiveCamera(int32_t camera) = 0;
  virtual int32_t GetActiveCamera() = 0;
  virtual void SetShowGrid(bool show) = 0;
  virtual bool GetShowGrid() = 0;
  virtual IReflected* GetSelectedNode() = 0;
  virtual bool SelectNode(IReflected* node) = 0;

 protected:
  ~ISceneEditor() = default;
};

// The last scene editor constructed; null before one (and after it is destroyed).
extern ISceneEditor* CurrentSceneEditor;
