// Not built: a tree the registry-count check must refuse: two calls (the one in a comment is none).
// o.undone(reason) in a comment is no call
void planted(StepOutcome& o, StepOutcome* p) {
  o.undone(QStringLiteral("not saved"));
  p->undone(QStringLiteral("not saved"), 1, 0);
}
