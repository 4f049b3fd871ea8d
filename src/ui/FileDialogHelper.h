// Runs an open or save file dialog in a remembered folder and gives back the folder the user ended in.
//
// `folder` is a caller-owned buffer of kRememberedFolderSize characters: a folder relative to the data
// root or absolute. The process's current directory is never changed: the dialog starts in that folder
// (relative ones taken from the data root), and on OK the buffer receives the folder of the chosen file
// (a folder that does not fit the buffer is not remembered: the buffer keeps what it held). The chosen path is then the dialog's FileName. Cancel leaves the
// buffer as it was.
//
// Callers: GetRememberedFolder(key, folder), ShowFileDialogIn(dialog, folder), and only on true
// SetRememberedFolder(key, folder).
#pragma once

class FileDialog;

constexpr int kRememberedFolderSize = 512;

bool ShowFileDialogIn(FileDialog* dialog, char* folder);
