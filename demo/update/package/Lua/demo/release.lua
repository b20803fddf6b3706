-- What this build of the demo scripts is: 1.0.1, brought by the update's scripts
-- bundle. The ferry timetable is an on-demand bundle fetched on first use.
return {
  version = "1.0.1",
  tavern = "open",
  ferry = "UI/Ferry/Timetable",
}
