#include "app/shell/ShellServices.h"

ShellHooks ShellServices;
