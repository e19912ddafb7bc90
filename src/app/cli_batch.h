#pragma once

#include "app/cli_job_output.h"
#include "app/cli_main_queue.h"
#include "app/cli_progress_line.h"
#include "app/cli_signals.h"
#include "app/cli_view_effects.h"
#include "core/app_delegate.h"

namespace tavrelin {

// Runs the controller's batch over its job list to the end, printing each
// job's line as it ends and the summary last. A watched signal stops the
// batch: the running export is cancelled (it leaves nothing behind) and
// waited for, and the jobs not finished are reported as interrupted.
// Returns the exit status: 0, 1, or 128 + the signal.
int runBatch(AppDelegate& delegate, CliMainQueue& mainQueue, const CliViewEffects& view, const SignalWatch& signals,
             const JobPrinter& printer, ProgressLine* progress);

}  // namespace tavrelin
