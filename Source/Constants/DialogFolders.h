#pragma once

#include <vesk_plugin/toolkit/DialogPathFolders.h>

/** The folders the plug-in's dialogs keep readable in a shortened path: the library's folder below
    the libraries folder, and the folder the stand-alone program keeps its session in, which its
    notices name; the user's home is written "~". Computed from the platform roots at each call. */
vesk::DialogPathFolders getDialogPathFolders();
