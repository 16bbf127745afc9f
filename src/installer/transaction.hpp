// The installation of one component as a transaction: its backup set (checked to be free
// of another component's files first), its record in the installation journal, the mark of
// the new strings, the entries of the string tables it changes and the commands it
// registers for the end of the run. It commits by making the files it wrote durable and
// then recording it as installed; when an action fails (or the run is interrupted) it is
// rolled back: its files are put back, its strings, entries and commands dropped.
#pragma once

#include <string>

#include "installer/tp_env.hpp"

namespace orvan::tp {

// Installs component k of the environment's script (named `name`) under its own backup set;
// on success it is in the journal and appended to the in-memory log. A failure is thrown
// after the rollback, or before anything is written when the backup set cannot be started
// or holds files the component cannot take for its own.
void install_transaction(tp_env& env, int k, const std::string& name);

// Throws, after noting it in the state, once the run has been interrupted by a signal
// (platform::interruption): the component in progress stops there and is rolled back.
void check_interruption(installer_state& state);

}  // namespace orvan::tp
