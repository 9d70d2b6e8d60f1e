-- Opens a saved session, exports it and closes it, OPENINGS times in one Ardour run, as a user who
-- opens the same session again without quitting: Ardour keeps a plug-in's module loaded between
-- sessions. After each opening's export it waits, for a bounded time, for the plug-in's error log
-- to name the session's problem as many times as there were openings, and prints how many lines
-- name it. Run by ardour7-lua.
--
--   SESSION_DIR   the session's folder (its name is the session's)
--   EXPORT_DIR    where export-<opening>.wav goes
--   ERROR_LOG     the plug-in's error log
--   LINE_TEXT     what a line naming the problem holds
--   OPENINGS      how many times the session is opened (2 when not given)
--   LINES_EACH_OPENING  how many lines each opening adds (1 when not given; 0 for a session with
--                 no plug-in, whose run still takes the same wait, which then ends at once)

local dir = assert(os.getenv("SESSION_DIR"), "SESSION_DIR is not set")
local name = dir:match("([^/]+)/*$")
local log = assert(os.getenv("ERROR_LOG"), "ERROR_LOG is not set")
local text = assert(os.getenv("LINE_TEXT"), "LINE_TEXT is not set")
local openings = tonumber(os.getenv("OPENINGS") or "2")
local linesEachOpening = tonumber(os.getenv("LINES_EACH_OPENING") or "1")

dofile(debug.getinfo(1, "S").source:match("^@(.*/)") .. "ArdourSupport.lua")

local function linesNamingIt()
  local file = io.open(log, "r")
  if file == nil then
    return 0
  end
  local count = 0
  for line in file:lines() do
    if line:find(text, 1, true) then
      count = count + 1
    end
  end
  file:close()
  return count
end

-- The plug-in tells from its own message thread, into the log: the count is taken again at each
-- change in the log's folder (inotifywait, from once its watch is set), for at most a minute.
local function waitForLinesNamingIt(count)
  os.execute([[
fifo="$EXPORT_DIR/.log-changes"
rm -f "$fifo"
mkfifo "$fifo" || exit 1
timeout 60 inotifywait -m -e modify,close_write,create,moved_to "$(dirname "$ERROR_LOG")" > "$fifo" 2>&1 &
watcher=$!
while read -r _; do
  [ "$(grep -cF -- "$LINE_TEXT" "$ERROR_LOG" 2> /dev/null)" -ge ]] .. count .. [[ ] 2> /dev/null && break
done < "$fifo"
{ kill "$watcher"; wait "$watcher"; } 2> /dev/null
rm -f "$fifo"
]])
end

AudioEngine:set_backend("None (Dummy)", "", "")
for opening = 1, openings do
  -- Ardour's start-up reads end before a session opens: one opened while they run has aborted
  -- here on a corrupted heap.
  waitForArdoursStartUpReads()
  assert(load_session(dir, name), "cannot open the session in " .. dir)
  do
    local export = Session:simple_export()
    export:set_name("export-" .. opening)
    export:set_folder(assert(os.getenv("EXPORT_DIR"), "EXPORT_DIR is not set"))
    assert(export:set_preset("75969a1c-3133-4694-864b-a1fa50e43348"), "Ardour has no WAV preset")
    assert(export:check_outputs(), "the session has nothing to export")
    assert(export:run_export(), "the export failed")
  end
  waitForLinesNamingIt(opening * linesEachOpening)
  -- Nothing of the session may outlive it in Lua: ardour7-lua crashes freeing it after the engine.
  collectgarbage()
  close_session()
  print("opening " .. opening .. ": " .. linesNamingIt() .. " lines")
end
waitForArdoursStartUpReads()
print("exported")
