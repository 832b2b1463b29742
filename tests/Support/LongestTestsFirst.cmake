# CTest starts these first: each takes a minute or more, and started last they would run alone
# while the other cores wait. The names are as the test list gives them, parameter included. (The
# real-display walks are added after this file is read: tests/CMakeLists.txt gives them their cost.)
set(walk "Screens/AppWindowsOnScreenSizes.EveryWindowTheProgramOpensLiesInsideTheScreenWithItsButtonsWhole")
set_tests_properties(
  "${walk}/1920x1080  # GetParam() = 8-byte object <80-07 00-00 38-04 00-00>"
  "${walk}/1280x800  # GetParam() = 8-byte object <00-05 00-00 20-03 00-00>"
  "${walk}/1100x700  # GetParam() = 8-byte object <4C-04 00-00 BC-02 00-00>"
  PROPERTIES COST 1000)
