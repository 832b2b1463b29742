# CTest starts these first: each takes a minute or more, and started last they would run alone
# while the other cores wait.
set_tests_properties(
  "Screens/AppWindowsOnScreenSizes.EveryWindowTheProgramOpensLiesInsideTheScreenWithItsButtonsWhole/1920x1080"
  "Screens/AppWindowsOnScreenSizes.EveryWindowTheProgramOpensLiesInsideTheScreenWithItsButtonsWhole/1280x800"
  "Screens/AppWindowsOnScreenSizes.EveryWindowTheProgramOpensLiesInsideTheScreenWithItsButtonsWhole/1100x700"
  PROPERTIES COST 1000)
