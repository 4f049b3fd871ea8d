// The shell's class registration, option saving and exit request.
//
// RegisterAppClasses runs once, in the first-run set-up of the active mode: it registers the reflected
// classes whose objects are created by class name later (the two slider value types, and the material,
// sub-object and layer records when their owners installed them, see ShellServices.h) and fills the button
// lists of the application's modal dialogs. A second call appends the button names again.
//
// QueryExit is asked whenever the main window is closed or the exit command chosen: it saves the pattern
// pens' parameters and the options, asks "WANT_TO_EXIT" / "EXIT_PROGRAM" when the document has unsaved
// changes, and answers true when the exit is refused (No: nothing else changes). On Yes the undo records
// are deleted; whenever the exit goes ahead ExitUnderway is set, so the crash-time offer to save the work
// does not ask while the program is ending. A main window that another client destroyed cannot stay, and
// nobody may be there to answer: the exit goes ahead without the question, and unsaved work is kept in the
// recovery copy that the next start offers (ShellServices.KeepUnsavedWork).
//
// User-interface thread only.
#pragma once
#include "ClassEngine/ClassArray.h"
#include "ClassEngine/ValueTypes.h"

// The button names of the modal dialogs: "Ok", "Cancel"; "Ok"; "Yes", "No".
extern ClassArray<_str> OkCancelButtons;
extern ClassArray<_str> OkButtons;
extern ClassArray<_str> YesNoButtons;

// Set by QueryExit when the exit goes ahead.
extern bool ExitUnderway;

void RegisterAppClasses();
// The pattern pens' parameters, then the application options.
void SaveAppOptions();
// True: the exit is refused. False: the application may end.
bool QueryExit();
