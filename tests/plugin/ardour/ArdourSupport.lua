-- What the session scripts share; loaded with dofile from beside them.

-- Ardour reads its MIDI name documents on a thread of its own from start-up, and ardour7-lua does
-- not wait for it when the script ends: a process that quits while it reads can free memory it
-- still uses (it has aborted on a corrupted heap here). Quitting waits until the thread has ended.
function waitForArdoursStartUpReads()
  local pid = assert(io.open("/proc/self/stat")):read("a"):match("^(%d+)")
  local function reading()
    local tasks = assert(io.popen("ls /proc/" .. pid .. "/task"))
    local found = false
    for tid in tasks:lines() do
      local comm = io.open("/proc/" .. pid .. "/task/" .. tid .. "/comm")
      if comm ~= nil then
        found = found or comm:read("l") == "MIDNAMLoader"
        comm:close()
      end
    end
    tasks:close()
    return found
  end
  -- A thread's end sends nothing a script can wait on: it is looked for every 20 ms, for at most
  -- two minutes by the clock.
  local deadline = os.time() + 120
  while reading() and os.time() < deadline do
    ARDOUR.LuaAPI.usleep(20000)
  end
end
