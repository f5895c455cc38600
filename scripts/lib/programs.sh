# The programs of the application folder (those a user runs and the helpers they start), and the
# files that go beside them; scripts/install, scripts/package and the install test read them here.
programs=(NURABEDB NURABERP.exe nurabe nurabe-jetread nurabe-newdb)
program_files=(N_JY.HLP postal.db)
