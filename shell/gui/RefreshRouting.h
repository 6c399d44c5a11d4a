#pragma once

// Keeps the open windows current after registers or the system clock change, over the loaded-window registry.
// "Refresh" is a window's RefreshFormVals; windows that are not loaded are skipped.

// Shows the board's system clock on the Control window (label "lblSysClk", nine decimals, red above 250 MHz) and
// refreshes the Single Tone and Profile windows and the DRG window's frequencies and ramp rates
// (its "UpdateFreqsAndRRs" operation). Called by the Control window after any clock setting changes.
void RefreshClockDependents();
// Refreshes the windows that show register `index` (= its address), then the register map values window.
void RefreshFormsForReg(int index);
// Refreshes every loaded window in load order; a window without refresh, or whose refresh throws, is skipped.
void RefreshAllForms();
