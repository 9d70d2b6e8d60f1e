-- Opens a saved session and exports it at once, as a user who opens a session and bounces it:
-- the session's range as a WAV file (Ardour's "WAV @ session-rate" preset, 16 bits), rendered
-- faster than real time. Run by ardour7-lua.
--
--   SESSION_DIR   the session's folder (its name is the session's)
--   EXPORT_DIR    where export.wav goes

local dir = assert(os.getenv("SESSION_DIR"), "SESSION_DIR is not set")
local name = dir:match("([^/]+)/*$")

dofile(debug.getinfo(1, "S").source:match("^@(.*/)") .. "ArdourSupport.lua")

AudioEngine:set_backend("None (Dummy)", "", "")
-- Ardour's start-up reads end before the session opens: one opened while they run has aborted in
-- their thread, freeing a MIDI name document on a corrupted heap, without the plug-in too.
waitForArdoursStartUpReads()
assert(load_session(dir, name), "cannot open the session in " .. dir)
do
  local export = Session:simple_export()
  export:set_name("export")
  export:set_folder(assert(os.getenv("EXPORT_DIR"), "EXPORT_DIR is not set"))
  assert(export:set_preset("75969a1c-3133-4694-864b-a1fa50e43348"), "Ardour has no WAV preset")
  assert(export:check_outputs(), "the session has nothing to export")
  assert(export:run_export(), "the export failed")
end
-- Nothing of the session may outlive it in Lua: ardour7-lua crashes freeing it after the engine.
collectgarbage()
close_session()
waitForArdoursStartUpReads()
print("exported")
