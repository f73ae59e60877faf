#pragma once
// Our stand-in for the handheld's system services: everything the frontend
// calls of the system goes through these headers. None of them shows a type
// of the libraries behind it (SDL2, POSIX threads, libmpg123, libpng).

#include "platform/audio.h"
#include "platform/ctrl.h"
#include "platform/display.h"
#include "platform/gu.h"
#include "platform/headless.h"
#include "platform/io.h"
#include "platform/kernel.h"
#include "platform/power.h"
#include "platform/startup.h"
