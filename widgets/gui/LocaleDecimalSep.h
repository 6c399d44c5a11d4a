#pragma once

// Makes GetDecimalSep (chip/NumberText.h) answer with the user locale of the moment (the second character of 0
// formatted with two decimals by QLocale()) unless a query is installed already. Cheap to call again:
// the chip windows and the word editors call it when they are created.
void InstallLocaleDecimalSep();
