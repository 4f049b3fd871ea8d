// What the application shell asks of the subsystems above it: the main window, the tool framework, the
// pens, the particle effects and the painted model's classes. The program's wiring (program_wiring/ProgramWiring.cpp)
// fills the entries at start-up and names each in its registry; a null entry is absent and the shell does
// without it, as noted per entry.
//
// User-interface thread only.
#pragma once

class BaseClass;
class ToolInput;

struct ShellHooks {
  // --- Main window ---
  // Per drawn frame: the mouse-drag camera navigation. Null: nothing.
  void (*UpdateMouseDrag)() = nullptr;
  // Saves the back buffer as the next free screenshot file. Null: nothing is saved.
  void (*SaveScreenshot)() = nullptr;
  // The application's Yes/No question by text key and caption key; true for Yes. Null: a plain message
  // box with the two localised texts asks instead.
  bool (*MsgBoxYesNo)(const char* textKey, const char* captionKey) = nullptr;

  // --- Tool framework ---
  // The current tool (the first active one, else the default tool). Null entry or null answer: there is
  // no tool and no input is consumed.
  ToolInput* (*GetCurrentTool)() = nullptr;
  // The tool list in order. Null: an empty list.
  int (*ToolCount)() = nullptr;
  ToolInput* (*ToolAt)(int index) = nullptr;
  // Whether the document changed since it was saved. Null: never.
  bool (*IsDocumentModified)() = nullptr;
  // Keeps the unsaved work of a session that must end without asking (its window is gone) in the recovery
  // copy that the next start offers. Null: the work is lost.
  void (*KeepUnsavedWork)() = nullptr;
  // Deletes every undo record. Null: nothing.
  void (*ClearUndo)() = nullptr;

  // --- Pens ---
  // Saves the pattern pens' parameters. Null: nothing.
  void (*SavePatternPenParams)() = nullptr;

  // --- Particle effects ---
  // The effect manager's flag (set once at start-up). Null: nothing.
  void (*SetEffectsFlag)(bool on) = nullptr;

  // --- Painted model, layers ---
  // New objects of the reflected classes created later by class name; RegisterAppClasses registers each
  // with one temporary object. Null: that class is not registered here.
  BaseClass* (*NewOneMaterial)() = nullptr;
  BaseClass* (*NewOneSubObject)() = nullptr;
  BaseClass* (*NewOneLayerInfo)() = nullptr;
};

// The installed hooks; owners fill their entries.
extern ShellHooks ShellServices;
