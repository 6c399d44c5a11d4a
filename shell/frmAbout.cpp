#include "shell/frmAbout.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "BuildConfig.h"
#include "base/Notifier.h"
#include "base/gui/Colours.h"
#include "shell/gui/Graphics.h"
#include "shell/gui/Utility.h"
#include "widgets/gui/velLocaleInfo.h"

std::string VersionText() {
  return "Version " + std::to_string(QD_VERSION_MAJOR) + "." + std::to_string(QD_VERSION_MINOR) + "." +
         std::to_string(QD_VERSION_REVISION);
}

frmAbout::frmAbout(QWidget* parent) : QDialog(parent) {
  setObjectName("frmAbout");
  setWindowTitle(QString("About ") + kAppTitle);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  auto* imgIcon = new QLabel(this);
  imgIcon->setObjectName("imgIcon");
  imgIcon->setPixmap(Graphics::ToolIcon("App").pixmap(64, 64));
  imgIcon->setAlignment(Qt::AlignTop);

  auto* lblTitle = new QLabel(kAppTitle, this);
  lblTitle->setObjectName("lblTitle");
  QFont f = lblTitle->font();
  f.setPointSize(f.pointSize() + 5);
  f.setBold(true);
  lblTitle->setFont(f);
  auto* lblVersion = new QLabel(QString::fromStdString(VersionText()), this);
  lblVersion->setObjectName("lblVersion");
  auto* lblDescription = new QLabel(
      "Control program for the QD4107 direct digital synthesizer evaluation board:\n"
      "clock and PLL set-up, single tone, profiles, digital ramp generator and\n"
      "programmable modulus, register access and setup files.",
      this);
  lblDescription->setObjectName("lblDescription");
  velLocaleInfo locale;
  auto* lblSystem =
      new QLabel(QString::fromStdString("System: " + GetWindowsVersion() +
                                        "\nLocale: " + locale.GetLocaleInfo(velLocaleInfo::LCType::EnglishLanguage) +
                                        " (" + locale.GetLocaleInfo(velLocaleInfo::LCType::EnglishCountry) + ")"),
                 this);
  lblSystem->setObjectName("lblSystem");
  // Quieter than the rest, yet readable on a light and on a dark window.
  SetHandColours(lblSystem, "quiet", [](QPalette& p, const QPalette& inherited) {
    p.setColor(QPalette::WindowText, ReadableOn(inherited.color(QPalette::Mid), inherited.color(QPalette::Window)));
  });

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("cmdOK");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* text = new QVBoxLayout;
  text->addWidget(lblTitle);
  text->addWidget(lblVersion);
  text->addSpacing(8);
  text->addWidget(lblDescription);
  text->addSpacing(8);
  text->addWidget(lblSystem);
  auto* top = new QHBoxLayout;
  top->addWidget(imgIcon);
  top->addSpacing(12);
  top->addLayout(text);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}
