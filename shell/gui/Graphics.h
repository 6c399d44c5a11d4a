#pragma once

#include <QIcon>
#include <QPixmap>
#include <string>

// The program's pictures, drawn once on first use: LED lamps for the indicators of the status bar, the Control
// window's PLL lock and the debug window's bit order; the USB symbol in its two states and the attention sign of the
// status bar; the toolbar pictures by toolbar key ("Load", "Save", "Control", "STControl", "Profiles", "DRG",
// "AutoIOUD", "ManIOUD", "Reset", "Help") and the program icon ("App").
namespace Graphics {

enum class Led { GreenOn, GreenOff, RedOn, RedOff };

// Loads every picture (the start-up sequence does it once so later windows open without delay).
void Load();
QPixmap LedImage(Led led, int size = 16);
QPixmap UsbImage(bool connected, int size = 20);
QPixmap AttentionImage(int size = 20);
// An empty icon for an unknown key.
QIcon ToolIcon(const std::string& key);

}  // namespace Graphics
