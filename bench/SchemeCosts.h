#pragma once

/// Enters a benchmark for each registered scheme. The registry and the trial's rows fill up while the program starts,
/// so this is for main() to call.
void RegisterSchemeCosts();
