#pragma once

#include "app/cli_job_output.h"
#include "app/cli_signals.h"
#include "core/app_delegate.h"

namespace tavrelin {

// Checks every job of the list as its conversion would and prints what would
// happen, writing nothing at all. Returns the exit status a real run would
// have if each job ended as checked (128 + the signal when one stops it).
int runDryRun(const AppDelegate& delegate, const SignalWatch& signals, const JobPrinter& printer);

}  // namespace tavrelin
