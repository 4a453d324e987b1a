#pragma once
// The test suite leaves no process behind. The test main adopts every orphaned descendant
// (Wine's server and services detach from the process that started them) and, at exit, ends
// and names whatever still runs.
namespace testkit {

// Makes orphaned descendants children of this process.
void AdoptOrphans();
// Ends every child still running, names each on stderr; returns how many there were.
int EndLeftoverChildren();
// A test that crashes (or is told to stop) ends its children too: it never gets to the end of
// the run where EndLeftoverChildren would.
void EndChildrenOnCrash();

} // namespace testkit
