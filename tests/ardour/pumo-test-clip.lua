ardour {
	["type"] = "dsp",
	name = "Pumo Test Clip",
	category = "Utility",
	license = "MIT",
	author = "Pumo tests",
	description = [[Plays clips/kick.raw (on the Kick or the Beat track) or clips/bass.raw of the session's folder (16-bit stereo frames) on the timeline, a second after its start]]
}

-- Ardour's Lua offers no way to import a file headless: this plays the test's clips on tracks
-- without regions, before the plug-in.

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

function dsp_params ()
	return { { ["type"] = "input", name = "Clip", min = 0, max = 2, default = 0, integer = true } }
end

local loaded, data, frames, route
-- Plug-ins see the routes' timeline, and the clips play on it as regions would. Ardour ends an
-- export's latency pre-roll in the middle of a cycle: the rest of that cycle (its length varies
-- from export to export) starts the timeline at 0 with the transport not rolling yet, and the
-- transport rolls from its 0 in the next cycle. That rest is how far the timeline is ahead (the
-- lead), and nothing plays in it. A region is read ahead by its track's playback latency,
-- which is how Ardour lines tracks up again after a plug-in's latency: a clip is too, and so
-- that no track's clip has begun before the transport rolls, the clips start a second into the
-- timeline.
local clip_start = 48000
local lead, last_n, was_rolling = 0, 0, false

function dsp_run (ins, outs, n_samples)
	local clip = math.floor (CtrlPorts:array ()[1] + 0.5)
	if clip ~= loaded then
		local folder = ARDOUR.LuaAPI.build_filename (Session:path (), "clips")
		data = ARDOUR.LuaAPI.file_get_contents (ARDOUR.LuaAPI.build_filename (folder, clip == 1 and "bass.raw" or "kick.raw"))
		frames = #data // 4
		route = Session:route_by_name (({ [0] = "Kick", "Bass", "Beat" })[clip])
		loaded = clip
	end
	local rolling = Session:transport_rolling ()
	if rolling and not was_rolling then
		lead = last_n < Session:get_block_size () and last_n or 0
	end
	was_rolling, last_n = rolling, n_samples
	local start = Session:transport_sample () + route:playback_latency (true) + lead - clip_start
	local left, right = {}, {}
	for s = 1, n_samples do
		local frame = start + s - 1
		if rolling and frame >= 0 and frame < frames then
			local l, r = string.unpack ("<i2i2", data, 1 + 4 * frame)
			left[s], right[s] = l / 32767, r / 32767
		else
			left[s], right[s] = 0, 0
		end
	end
	outs[1]:set_table (left, n_samples)
	outs[2]:set_table (right, n_samples)
end
