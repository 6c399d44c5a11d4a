#pragma once

// Makes GetDecimalSep (panels/NumberText.h) answer with the user locale of the moment: the second character of 0
// formatted with two decimals by QLocale(). Idempotent; the chip windows call it when they are created.
void InstallLocaleDecimalSep();
