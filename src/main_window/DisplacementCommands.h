// The displacement (relief) map commands of the FILE menu and their history file.
//
// Saving a map stores the coefficient the writer answers (model units per stored unit) in
// DisplacementCoefficient and appends one line to "ExportDispHistory.txt" in the working directory, so the
// value can be found again when the map comes back; loading proposes the last coefficient. A writer that
// failed (it answers 0 and reports) leaves both the coefficient and the history as they were.
//
// History line: "%d.%02d.%d %02d:%02d  %s  : %.04f\n" (day, month, year, hour, minute of the local time, the
// model's file name, the coefficient). The file is opened for appending only; one that cannot be opened is
// skipped without a word (the map itself is already written).
//
// User-interface thread only.
#pragma once
#include <string>

#include "platform/win/Time.h"

extern float DisplacementCoefficient;

// One history line for the time, the model's file name (null: empty) and the coefficient.
std::string DispHistoryLine(const platform::LocalTime& when, const char* modelName, float coefficient);
// Appends the line of now, the painted model's file name and the coefficient.
void AppendDispHistory(float coefficient);
// The coefficient typed into the load prompt: true with the number when the text starts with one (blanks
// first allowed) and it is finite; a text that is no number would load the map flat.
bool ParseDispCoefficient(const char* text, float* value);
