-- The news line of the demo: the data directory's copy (brought by a hot update)
-- wins over the one shipped in the package.
local news = {}

function news.Read()
  local text = Util.file2str(AppConst.ExternalStorage .. "/news.txt")
  local where = "data directory"
  if not text then
    text = Util.file2str(AppConst.InternalStorage .. "/news.txt")
    where = "package"
  end
  if not text then return "no news", "nowhere" end
  return (text:gsub("%s+$", "")), where
end

return news
