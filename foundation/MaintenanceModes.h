#pragma once
// The language step of the program start and the maintenance modes that end the program
// without a window: -ADDOCOTASK, -REMOVECONTEXT and -SETUPCONTEXT. The start-up code calls
// these; -SAVE (the translators' export) needs windows and lives in TranslatorExport.
#include <QString>
#include <functional>

namespace MaintenanceModes {

// Every first argument that reaches the language step: choose the language, write the
// program paths for the Explorer extension, load the language file, write the translated
// context-menu captions, and give the five texts that must never be empty their English
// words.
void Startup_LoadLanguage();

// The modes in the order the start tests them; the switch is compared in upper case.
bool IsMaintenanceMode(const QString& firstArgument);  // the three below and -SAVE
// Runs -ADDOCOTASK, -REMOVECONTEXT or -SETUPCONTEXT (each sets InetLibShutDown first).
// False when the argument is none of them. Startup_LoadLanguage must have run.
bool Run(const QString& firstArgument);

void Run_SetupContext();
void Run_RemoveContext();
void Run_AddOcoTask();

// -ADDOCOTASK does nothing of its own; the task planner can hook the one-click task here.
void SetAddOcoTaskHandler(std::function<void()> handler);

} // namespace MaintenanceModes
