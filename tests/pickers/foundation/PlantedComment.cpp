// Names in comments pass: QFileDialog is not used here.
int plantedNothing() { return 0; }
