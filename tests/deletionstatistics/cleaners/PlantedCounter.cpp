// Not built: a tree the deletion-statistics check must refuse: three uses (those in comments and
// the look-alikes below are none). ++Stat_DeletedFiles in a comment is no use.
void planted(Engine& e, const StepOutcome& o) {
  ++e.Stat_DeletedFiles;
  e.Stat_Errors_not_Deleted += 2;
  stats::Stats_Add(u"Files_deleted"_s, o.doneCount());
  // Look-alikes: a scan counter, another counter's name, the one way.
  ++e.Stat_Scanned_Files;
  stats::Stats_Add(u"Files_scanned"_s, 1);
  stats::Stats_AddDeletion(o);
}
