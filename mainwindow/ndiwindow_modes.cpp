// Tabs, modes and which controls a run locks.
#include "ndiwindow.h"
#include "ui_ndiwindow.h"
#include "windowtexts.h"

#include "tools/analysistool.h"
#include "widgets/custommessagebox.h"

// Decides which parts of the window are visible and which controls can be used. The tab handlers
// pass a fixed index to switchTab, which shows one of three panels, while switchMode picks the
// container pages and the areas around them; neither stores the choice. Entering and leaving a run
// goes through applyRunState, which takes the names to lock from controlsLockedIn and stores
// runState, the value other handlers test to see whether the status table belongs to a MULTIPLE
// test.
void NDIWindow::click_btn_dev() {
  switchTab(0);
}
void NDIWindow::click_btn_system() {
  switchTab(1);
}
void NDIWindow::click_btn_network() {
  switchTab(2);
}

// Resets all three buttons and panels before setting the chosen one, so the earlier tab need not
// be remembered. An index outside 0 to 2 leaves every button inactive and every panel hidden.
void NDIWindow::switchTab(int tab) {
  static const QString inactive =
      QStringLiteral("#%1{background-color:#1a1a1a;color:#424242;border:none;border-top-left-radius:5px;"
                     "border-top-right-radius:5px;}");
  // Declarations without a selector: the object name and the braces are added where the style is
  // applied.
  static const QString active = QStringLiteral("background-color:#202020;color:#15cfbb;border:none;"
                                               "border-top-left-radius:5px;border-top-right-radius:5px;");
  // Both arrays follow the tab index, so a position must mean the same tab in each.
  QToolButton* const buttons[] = {ui->btn_dev, ui->btn_system, ui->btn_network};
  QWidget* const panels[] = {ui->dev_info, ui->sys_info, ui->net_info};
  for (QToolButton* button : buttons)
    button->setStyleSheet(inactive.arg(button->objectName()));
  if (tab >= 0 && tab < 3)
    buttons[tab]->setStyleSheet(QStringLiteral("#%1{%2}").arg(buttons[tab]->objectName(), active));
  for (QWidget* panel : panels)
    panel->hide();
  if (tab >= 0 && tab < 3)
    panels[tab]->show();
}

// Modes 1 and 2 break to the shared tail below the switch; 3 and 4 set those widgets themselves
// and return. An unknown number changes nothing.
void NDIWindow::switchMode(int mode) {
  switch (mode) {
  case 1:
    ui->SourceContainer->setCurrentIndex(0);
    ui->CentralContainer->setCurrentIndex(0);
    showChartsTitle();
    ui->wid_info->show();
    ui->widStatusTable->hide();
    break;
  case 2:
    ui->SourceContainer->setCurrentIndex(1);
    ui->CentralContainer->setCurrentIndex(0);
    showChartsTitle();
    ui->wid_info->hide();
    ui->widStatusTable->show();
    break;
  case 3:
    if (isAnalysisToolInstalled()) {
      ui->SourceContainer->setCurrentIndex(0);
      ui->CentralContainer->setCurrentIndex(1);
      ui->widReceiverCount->hide();
      // Mode 3 fixes the preview to the first entry and locks the list; the other modes enable it
      // again.
      ui->cmbPreviewSources->setCurrentIndex(0);
      ui->cmbPreviewSources->setEnabled(false);
    } else {
      CustomMessageBox box(nullptr);
      box.setTitle(QString());
      box.setTexts(WindowTexts::fail(), QString(), QString(), analysisToolMissing());
      box.setErrorLook();
      box.setButtonText(WindowTexts::ok());
      // A real click rather than setChecked, so that the handlers of clicked run as they do for
      // the user.
      if (box.exec() == 1)
        ui->singleOption->click();
    }
    ui->vW1->show();
    ui->SourceContainer->show();
    ui->benchmark_container->hide();
    return;
  case 4:
    ui->vW1->hide();
    ui->SourceContainer->hide();
    ui->benchmark_container->show();
    ui->widReceiverCount->show();
    ui->cmbPreviewSources->setEnabled(true);
    return;
  default:
    return;
  }
  // Undoes what mode 3 or 4 may have left behind: hidden areas, a hidden receiver count, a
  // disabled preview list.
  ui->vW1->show();
  ui->SourceContainer->show();
  ui->benchmark_container->hide();
  ui->widReceiverCount->show();
  ui->cmbPreviewSources->setEnabled(true);
}

void NDIWindow::expandDetails() {
  ui->middleContainer->hide();
  ui->btn_expanding->hide();
  ui->multiInfoContainer->show();
  ui->btn_collapsing->show();
}

void NDIWindow::collapseDetails() {
  ui->multiInfoContainer->hide();
  ui->btn_collapsing->hide();
  ui->middleContainer->show();
  ui->btn_expanding->show();
}

bool NDIWindow::isAnalysisToolInstalled() {
  return analysisToolInstalled();
}

// Gives object names, which applyRunState looks up with findChild; a name that matches no widget
// is skipped without notice, so a control renamed in the form must be renamed here too. Each run
// locks the options of the other modes but not its own: SingleTest lists multiOption, not
// singleOption.
QStringList NDIWindow::controlsLockedIn(RunState state) {
  const QStringList common = {QStringLiteral("btn_refresh"), QStringLiteral("btn_import"),
                              QStringLiteral("btn_export"),  QStringLiteral("btn_import1"),
                              QStringLiteral("btn_export1"), QStringLiteral("timeList")};
  switch (state) {
  case RunState::Idle:
    return {};
  case RunState::SingleTest:
    return QStringList{QStringLiteral("multiOption"), QStringLiteral("analysisOption"),
                       QStringLiteral("benchmarkOption")} +
           common;
  case RunState::MultipleTest:
    return QStringList{QStringLiteral("singleOption"), QStringLiteral("analysisOption"),
                       QStringLiteral("benchmarkOption")} +
           common;
  case RunState::Analysis:
    return QStringList{QStringLiteral("singleOption"), QStringLiteral("multiOption"),
                       QStringLiteral("benchmarkOption")} +
           common;
  }
  return {};
}

void NDIWindow::applyRunState(RunState state) {
  // Every control any run locks is unlocked unless this state locks it, so
  // leaving a run undoes exactly what entering it did.
  QStringList all;
  for (RunState s : {RunState::SingleTest, RunState::MultipleTest, RunState::Analysis})
    for (const QString& name : controlsLockedIn(s))
      if (!all.contains(name))
        all.append(name);
  const QStringList locked = controlsLockedIn(state);
  for (const QString& name : all)
    if (QWidget* control = findChild<QWidget*>(name))
      control->setEnabled(!locked.contains(name));
  // The button is in no lock list because it must stay usable during a run, when it serves as
  // STOP.
  ui->btn_test->setText(state == RunState::Idle ? WindowTexts::test() : WindowTexts::stop());
  ui->btn_test->setEnabled(true);
  // Worked out before runState is overwritten. The rebuild has to come after the assignment, as
  // rebuildStatusTable leaves the table alone while runState is MultipleTest.
  const bool leftMultiple = runState == RunState::MultipleTest && state != RunState::MultipleTest;
  runState = state;
  // Check marks changed during the run take effect now.
  if (leftMultiple)
    rebuildStatusTable();
}
