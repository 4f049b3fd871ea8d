/*
 * Defines the one hook table, whose entries all start null.
 */
#include "app_shell/ShellServices.h"

ShellHooks ShellServices;
